/*
 * Drives the frequency and impulse plots, and the legend, as real widgets and checks what they
 * hold afterwards: axis ranges, drawn series, legend ticks and cursor readouts. Curves go in
 * through setCurves(), and the value axis is then fitted to the visible ones inside the horizontal
 * range. A legend click changes the visibility the plot keeps under the curve's name, and later
 * setCurves() calls must respect it. Tests that send mouse, wheel or key events first show the
 * widget and wait for its exposure, because positions mean nothing before the layout has run.
 */
#include "LegendClicking.h"
#include "screens/FrequencyResponsePlot.h"
#include "screens/ImpulsePlot.h"
#include "screens/PlotZoom.h"

#include <QApplication>
#include <QWheelEvent>

#include <QHBoxLayout>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QTest>
#include <QValueAxis>
#include <gtest/gtest.h>

namespace {

// Curves are told apart by name, so the names within one setCurves() call should differ.
PlotCurve curve(const QString &name, QVector<QPointF> points, bool visible = true)
{
    // The members are filled by position, so a change in PlotCurve's member order must be followed
    // here. The further lines and the lower edge stay empty; a test that needs them sets them on
    // the returned value.
    return PlotCurve{name, Qt::blue, std::move(points), Qt::SolidLine, visible, {}};
}

// A frequency plot with its legend beside it, as a tab lays them out.
struct PlotWithLegend : QWidget {
    // The plot must be declared before the legend, since members are initialised in declaration
    // order and the legend is built from *plot.
    FrequencyResponsePlot *plot = new FrequencyResponsePlot;
    CurveLegend *legend = new CurveLegend(*plot);
    PlotWithLegend()
    {
        // Adding both to the layout makes this widget their parent, which is why they are created
        // with new and never deleted here. Only the plot has a stretch factor, so it takes the
        // spare width.
        auto *row = new QHBoxLayout(this);
        row->addWidget(plot, 1);
        row->addWidget(legend);
    }
};

TEST(FrequencyResponsePlotTest, SpansTheAudibleBandOnALogAxis)
{
    FrequencyResponsePlot plot;
    EXPECT_EQ(plot.frequencyAxis()->base(), 10.0);
    EXPECT_EQ(plot.frequencyAxis()->min(), 20.0);
    EXPECT_EQ(plot.frequencyAxis()->max(), 20000.0);
}

TEST(FrequencyResponsePlotTest, LevelAxisFitsTheCurvesOnShowInTheBand)
{
    FrequencyResponsePlot plot;
    // The point at 10 Hz lies off the axis and must not stretch the fit.
    plot.setCurves({curve("a", {{10, -200}, {100, -12}, {1000, 3}}), curve("b", {{50, 41}, {500, 38}})});
    // In the band the levels run from -12 to 41 dB; rounded outwards to multiples of 5 that gives
    // -15 and 45. Had the -200 dB point counted, the lower end would lie far deeper.
    EXPECT_EQ(plot.valueAxis()->min(), -15.0);
    EXPECT_EQ(plot.valueAxis()->max(), 45.0);

    plot.setCurveVisible("b", false);
    // -12 … 3 dB is narrower than the smallest span, which centres on it.
    EXPECT_EQ(plot.valueAxis()->min(), -20.0);
    // Rounded outwards the range is -15 to 5, with its centre at -5; 30 dB around that centre
    // gives -20 to 10.
    EXPECT_EQ(plot.valueAxis()->max(), 10.0);
}

TEST(FrequencyResponsePlotTest, TheWheelZoomsADragZoomsToItsRectangleAndADoubleClickGoesBack)
{
    FrequencyResponsePlot plot;
    new PlotZoom(plot);
    plot.resize(600, 400);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    plot.setCurves({curve("a", {{20, -10}, {1000, 0}, {20000, -5}})});
    // Both ends are compared as a pair, so going back must restore the exact range and not merely
    // something close to it.
    const auto span = [&] { return std::pair{plot.frequencyAxis()->min(), plot.frequencyAxis()->max()}; };
    const auto whole = span();
    QWidget *area = plot.viewport();
    const QPoint middle = area->rect().center();
    // An angle delta of 120 is one notch of an ordinary wheel. The pointer sits in the middle, so
    // zooming in has to move both ends of the axis inwards.
    QWheelEvent wheel(middle, area->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
    EXPECT_GT(span().first, whole.first);
    EXPECT_LT(span().second, whole.second);

    QTest::mouseDClick(area, Qt::LeftButton, {}, middle);
    EXPECT_EQ(span(), whole);

    // A drag over the plot's right half leaves the low frequencies out.
    const QRectF plotArea = plot.chart()->plotArea();
    // The plot area is given in chart coordinates while mouse events need viewport pixels, hence
    // the way through the scene. The end point stays 5 units inside the corner so that the release
    // still falls within the plot area.
    const QPoint from = plot.mapFromScene(plot.chart()->mapToScene(plotArea.center()));
    const QPoint to = plot.mapFromScene(plot.chart()->mapToScene(plotArea.bottomRight() - QPointF(5, 5)));
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    // The move is built by hand to carry the left button in its buttons state, which is how a drag
    // differs from mere hovering.
    QMouseEvent move(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    // On the log axis the middle of 20 to 20000 Hz is the geometric mean, about 632 Hz. The new
    // lower end should be near that, so 200 Hz leaves ample room for pixel rounding.
    EXPECT_GT(span().first, 200.0);
    QTest::mouseDClick(area, Qt::LeftButton, {}, middle);
    EXPECT_EQ(span(), whole);
}

TEST(FrequencyResponsePlotTest, LegendClicksHideAndShowTheirCurveAndSurviveARefresh)
{
    PlotWithLegend window;
    FrequencyResponsePlot *plot = window.plot;
    CurveLegend *legend = window.legend;
    const QVector<QPointF> line{{20, 0}, {20000, 0}};
    plot->setCurves({curve("Left measured", line), curve("Target", line), curve("Left SOFT filter", line, false)});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(plot->curveNames(), QStringList({"Left measured", "Target", "Left SOFT filter"}));
    // Every curve has an entry, hidden ones too, ticked as the curve shows.
    ASSERT_EQ(legend->count(), 3);
    for (int row = 0; row < legend->count(); ++row)
        EXPECT_EQ(legend->item(row)->text(), plot->curveNames()[row]);
    // The chart's built-in legend stays off because the separate CurveLegend widget takes its
    // place.
    EXPECT_FALSE(plot->chart()->legend()->isVisible());
    EXPECT_TRUE(plot->isCurveVisible("Left measured"));
    EXPECT_FALSE(plot->isCurveVisible("Left SOFT filter"));
    EXPECT_EQ(legend->entry("Left SOFT filter")->checkState(), Qt::Unchecked);

    clickLegend(*legend, "Left measured");
    EXPECT_FALSE(plot->isCurveVisible("Left measured"));
    EXPECT_FALSE(plot->curveSeries("Left measured")->isVisible());
    // The entry stays in the legend so the curve can come back.
    ASSERT_NE(legend->entry("Left measured"), nullptr);
    EXPECT_EQ(legend->entry("Left measured")->checkState(), Qt::Unchecked);
    clickLegend(*legend, "Left SOFT filter");
    EXPECT_TRUE(plot->isCurveVisible("Left SOFT filter"));
    EXPECT_EQ(legend->entry("Left SOFT filter")->checkState(), Qt::Checked);

    // The flags passed here contradict the clicks: "Left measured" comes in as visible and "Left
    // SOFT filter" as hidden. For names already known the user's choice wins, while "Right
    // measured" is new and follows its own flag.
    plot->setCurves({curve("Left measured", line), curve("Target", line), curve("Left SOFT filter", line, false),
                     curve("Right measured", line)});
    EXPECT_FALSE(plot->isCurveVisible("Left measured"));
    EXPECT_TRUE(plot->isCurveVisible("Left SOFT filter"));
    EXPECT_TRUE(plot->isCurveVisible("Right measured"));
    EXPECT_TRUE(plot->isCurveVisible("Target"));
    ASSERT_EQ(legend->count(), 4);
    EXPECT_EQ(legend->entry("Left measured")->checkState(), Qt::Unchecked);
    EXPECT_EQ(legend->entry("Left SOFT filter")->checkState(), Qt::Checked);

    clickLegend(*legend, "Left measured");
    EXPECT_TRUE(plot->isCurveVisible("Left measured"));
    // The keyboard reaches the entries too: Space toggles the current one.
    legend->setCurrentItem(legend->entry("Target"));
    // The key goes to the legend widget itself, whereas clickLegend() sends its clicks to the
    // viewport.
    QTest::keyClick(legend, Qt::Key_Space);
    EXPECT_FALSE(plot->isCurveVisible("Target"));
}

TEST(FrequencyResponsePlotTest, ABundleOfLinesAndABandEachShowAndHideAsOneCurve)
{
    PlotWithLegend window;
    FrequencyResponsePlot *plot = window.plot;
    CurveLegend *legend = window.legend;
    PlotCurve bundle = curve("Left positions", {{100, 0}, {1000, 0}});
    bundle.moreLines = {{{100, 52}, {1000, 50}}, {{100, 1}, {1000, 2}}};
    PlotCurve band = curve("Left position spread", {{100, 2}, {1000, 3}});
    band.lowerPoints = {{100, -38}, {1000, -1}};
    plot->setCurves({bundle, band, curve("Target", {{100, 0}, {1000, 0}})});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(legend->count(), 3);
    // Three lines, two edges and a shading besides the target.
    ASSERT_EQ(plot->chart()->series().size(), 7);
    // Counts series rather than curves, so a part of a bundle or band left visible by mistake
    // shows up in the number.
    const auto shown = [&] {
        int count = 0;
        for (const QAbstractSeries *series : plot->chart()->series())
            count += series->isVisible() ? 1 : 0;
        return count;
    };
    // The further lines and the lower edge count for the fit.
    EXPECT_EQ(plot->valueAxis()->max(), 55.0);
    // The lowest point is -38, which alone would round to -40. With the top at 55 the axis stops
    // at -35, 90 dB below it.
    EXPECT_EQ(plot->valueAxis()->min(), -35.0);

    clickLegend(*legend, "Left positions");
    // Of the 7 series the bundle's 3 lines are gone. Without its 52 dB line the highest level is
    // the band's 3 dB, so the top falls to 5, and now -38 fits in as -40.
    EXPECT_EQ(shown(), 4);
    EXPECT_EQ(plot->valueAxis()->max(), 5.0);
    EXPECT_EQ(plot->valueAxis()->min(), -40.0);
    clickLegend(*legend, "Left position spread");
    EXPECT_EQ(shown(), 1);
    // A refresh keeps the choice for every part of both.
    plot->setCurves({bundle, band, curve("Target", {{100, 0}, {1000, 0}})});
    // The passed curves are all flagged visible, so a count of 1 proves that the names' hidden
    // state reached the further lines, both edges and the shading.
    EXPECT_EQ(shown(), 1);
    clickLegend(*legend, "Left position spread");
    EXPECT_EQ(shown(), 4);
    // Replacing them by plain curves leaves nothing of them behind.
    plot->setCurves({curve("Target", {{100, 0}, {1000, 0}})});
    EXPECT_EQ(plot->chart()->series().size(), 1);
}

TEST(FrequencyResponsePlotTest, CursorReadsOutFrequencyAndLevel)
{
    struct Case {
        QPointF value;
        const char *text;
    };
    const Case cases[] = {
        {{1250.0, -3.44}, "1.25 kHz, -3.4 dB"},
        {{63.04, 12.0}, "63.0 Hz, 12.0 dB"},
        {{20000.0, 0.05}, "20.00 kHz, 0.1 dB"},
    };
    // From the examples, kilohertz get two decimals and hertz one, while levels get one: 63.04
    // becomes 63.0 and -3.44 becomes -3.4. As a double 0.05 is slightly above its decimal value,
    // so it rounds up to 0.1.
    for (const Case &c : cases)
        EXPECT_EQ(FrequencyResponsePlot::readoutFor(c.value).toStdString(), c.text);

    FrequencyResponsePlot plot;
    plot.resize(800, 500);
    plot.setCurves({curve("flat", {{20, 0}, {20000, 0}})});
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    EXPECT_TRUE(plot.readoutText().isEmpty());

    // The point of the plot area where 1 kHz and 0 dB lie, as the user would point at it.
    const QPointF inChart = plot.chart()->mapToPosition({1000.0, 0.0}, plot.curveSeries("flat"));
    const QPoint inView = plot.mapFromScene(plot.chart()->mapToScene(inChart));
    QTest::mouseMove(plot.viewport(), inView);
    const QString text = plot.readoutText();
    ASSERT_FALSE(text.isEmpty());
    const QStringList parts = text.split(' ');
    // A readout such as "1.00 kHz, 0.0 dB" splits at its spaces into four parts, the unit keeping
    // its comma.
    ASSERT_EQ(parts.size(), 4) << text.toStdString();
    // The pointer can only sit on whole pixels. Three decades over somewhat less than 800 pixels
    // make one pixel about 1 % in frequency, which the tolerance of 0.02 kHz covers.
    EXPECT_NEAR(parts[0].toDouble(), 1.0, 0.02) << text.toStdString();
    EXPECT_EQ(parts[1], "kHz,");
    EXPECT_NEAR(parts[2].toDouble(), 0.0, 0.3) << text.toStdString();

    // This corner lies in the margin outside the plot area, where there is no value to read.
    QTest::mouseMove(plot.viewport(), QPoint(2, 2));
    EXPECT_TRUE(plot.readoutText().isEmpty());
}

TEST(ImpulsePlotTest, DecibelViewShowsMagnitudesBelowTheLoudestSample)
{
    ImpulsePlot plot;
    // The 2.0 at 60 ms lies beyond the axis end of 50 ms. The loudest sample that counts is
    // therefore 0.5 in magnitude, and 1.05 times that is 0.525.
    plot.setCurves({curve("measured", {{-1.0, 0.0}, {0.0, -0.5}, {1.0, 0.05}, {60.0, 2.0}})});
    // Linear: symmetric about zero, from the samples inside the time range only.
    EXPECT_DOUBLE_EQ(plot.valueAxis()->max(), 0.525);
    EXPECT_DOUBLE_EQ(plot.valueAxis()->min(), -0.525);

    plot.setScale(ImpulsePlot::Scale::decibel);
    const QList<QPointF> drawn = plot.curveSeries("measured")->points();
    // All four samples are converted, the one outside the time range included; only the fit leaves
    // it out.
    ASSERT_EQ(drawn.size(), 4);
    EXPECT_LT(drawn[0].y(), -300.0); // an exact zero sits far below the view
    // Levels drop the sign and refer to an amplitude of 1.0: 20·log10(0.5) is -6.02 and
    // 20·log10(0.05) is -26.02.
    EXPECT_NEAR(drawn[1].y(), -6.0206, 1e-4);
    EXPECT_NEAR(drawn[2].y(), -26.0206, 1e-4);
    EXPECT_EQ(plot.valueAxis()->max(), 0.0);
    EXPECT_EQ(plot.valueAxis()->min(), -80.0);

    plot.setScale(ImpulsePlot::Scale::linear);
    // The sign is back, so the decibel view must not overwrite the samples it was computed from.
    EXPECT_DOUBLE_EQ(plot.curveSeries("measured")->points()[1].y(), -0.5);
}

TEST(ImpulsePlotTest, TicksSitOnRoundValuesCountedFromZero)
{
    ImpulsePlot plot;
    EXPECT_EQ(plot.timeAxis()->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(plot.timeAxis()->tickAnchor(), 0.0);
    EXPECT_EQ(plot.timeAxis()->tickInterval(), 5.0);
    EXPECT_EQ(plot.valueAxis()->tickAnchor(), 0.0);
    // The height is ±1.05 of the loudest sample; about six steps of 1, 2, 2.5 or 5 times a power of ten span it.
    const std::pair<double, double> cases[] = {{0.5, 0.2}, {1.0, 0.5}, {0.02, 0.01}, {3.0, 2.0}, {0.1, 0.05}};
    for (const auto &[loudest, step] : cases) {
        // The second sample is ten times quieter, so the first alone sets the height. For 0.5 that
        // is 1.05, a sixth of it is 0.175, and the next round step up is 0.2; for 3.0 a sixth of
        // 6.3 is 1.05, which goes up to 2.
        plot.setCurves({curve("measured", {{0.0, loudest}, {1.0, -0.1 * loudest}})});
        EXPECT_DOUBLE_EQ(plot.valueAxis()->tickInterval(), step) << loudest;
    }
    plot.setScale(ImpulsePlot::Scale::decibel);
    EXPECT_EQ(plot.valueAxis()->tickInterval(), 20.0);
}

TEST(ImpulsePlotTest, TimeRangeDefaultsToAroundThePeak)
{
    ImpulsePlot plot;
    // No curve has been set, so this range is the default and not a fit.
    EXPECT_EQ(plot.timeAxis()->min(), -5.0);
    EXPECT_EQ(plot.timeAxis()->max(), 50.0);
    plot.showReadoutAt({12.345, 0.25});
    EXPECT_EQ(plot.readoutText().toStdString(), "12.35 ms, 0.25");
}

} // namespace
