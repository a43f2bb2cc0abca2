/*
 * Tests the panel that joins the graph, the row of preset buttons and the pointer readout around
 * one settings object. Choosing a preset puts a fresh curve into both the graph and the settings,
 * and an edit changes that curve and clears the selection. The tests drive it with mouse events
 * and then compare curves by value, and by pointer where graph and settings must hold the same
 * set. The panel is shown before its graph is clicked, so that layout and geometry are settled.
 */
#include "screens/TargetDesignerPanel.h"
#include "DesignerTestSupport.h"
#include "ScopedWorkingDirectory.h"
#include "screens/TargetDesigner.h"
#include "screens/TargetLoader.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace designer_test;

namespace {

// Uses settings of its own, so that asking for a preset cannot disturb the settings under test.
// The points are copied out before those settings go away.
PointList preset(TargetNames name)
{
    Options options;
    return pointsOf(*Targets(options).getTarget(name));
}

// The graph in the tab is narrower than 800, so clicks go by the graph's own axes.
void clickGraph(TargetDesignerPanel &panel, double frequency, double amplitude)
{
    // Converts the wanted values to whole pixels, so a point added this way can differ slightly
    // from the frequency asked for. On a column such as 1000 Hz it is exact.
    TargetDesigner *designer = panel.getTargetDesigner();
    QTest::mouseClick(designer, Qt::LeftButton, {},
                      QPoint(designer->translateFrequencyToXAxisPoint(frequency),
                             designer->translateAmplitudeToYAxisPoint(amplitude)));
}

// Returns a list so that a test can tell no selection, the right one, and several buttons checked
// at once apart.
std::vector<TargetNames> selected(TargetLoader *loader)
{
    std::vector<TargetNames> names;
    for (const TargetNames name : TargetNameList::all)
        if (loader->getRdo(name)->isChecked())
            names.push_back(name);
    return names;
}

} // namespace

TEST(TargetDesignerPanel, FirstStartShowsFlatWithItsButtonSelected)
{
    // Runs in a directory without a settings file, so that the settings start without a curve.
    ScopedWorkingDirectory cwd;
    Options options;
    testing::internal::CaptureStdout();
    options.initOptions(); // no settings file here
    testing::internal::GetCapturedStdout();
    // Makes sure that the curve found later was put there by the panel and not by reading the
    // settings.
    ASSERT_EQ(options.getPoints(), nullptr);

    TargetDesignerPanel panel(options);
    EXPECT_EQ(selected(panel.getTargetLoader()), std::vector{TargetNames::Flat});
    EXPECT_EQ(panel.getTargetDesigner()->getFap(), options.getPoints());
    ASSERT_NE(options.getPoints(), nullptr);
    EXPECT_EQ(pointsOf(*options.getPoints()), flatPoints);
}

TEST(TargetDesignerPanel, RestartShowsTheStoredCurveWithNoButtonSelected)
{
    ScopedWorkingDirectory cwd;
    PointList edited = preset(TargetNames::BK);
    // The click adds 1000 Hz as the fifth point, so index 4 is where it must appear in the BK
    // curve.
    edited.insert(edited.begin() + 4, {1000, -10});
    {
        // The block is the first session. Its panel and settings are gone before the second
        // session starts, so the curve can reach that one only through the saved settings.
        Options options;
        testing::internal::CaptureStdout();
        options.initOptions();
        TargetDesignerPanel panel(options);
        panel.resize(800, 600);
        ASSERT_TRUE(showExposed(panel));
        QTest::mouseClick(panel.getTargetLoader()->getRdoBK(), Qt::LeftButton);
        clickGraph(panel, 1000, -10);
        options.saveOptions();
        testing::internal::GetCapturedStdout();
        // Confirms the edit before the restart, so that a click gone wrong is not mistaken for a
        // failure to save or load.
        ASSERT_EQ(pointsOf(*options.getPoints()), edited);
    }
    Options options;
    options.initOptions();
    const auto stored = options.getPoints();
    ASSERT_NE(stored, nullptr);
    TargetDesignerPanel panel(options);
    EXPECT_TRUE(selected(panel.getTargetLoader()).empty());
    EXPECT_EQ(panel.getTargetLoader()->getBtnGrpTarget()->checkedButton(), nullptr);
    // The panel must take over the very set the settings loaded. A copy would have equal points,
    // but later edits would miss the settings.
    EXPECT_EQ(panel.getTargetDesigner()->getFap(), stored);
    EXPECT_EQ(options.getPoints(), stored);
    EXPECT_EQ(pointsOf(*stored), edited);
}

TEST(TargetDesignerPanel, RowShowsTheLabelAndTheSixPresetsLiterally)
{
    Options options;
    TargetDesignerPanel panel(options);
    TargetLoader *loader = panel.getTargetLoader();
    EXPECT_EQ(loader->getLblLoadTarget()->text(), "Load Target: ");

    const QStringList labels{"Flat", "B&K", "B&K2", "B&K3", "Deep Tilt", "Deep Tilt 2"};
    // The cast gives nullptr if the row is laid out by something other than a grid, and the test
    // then stops before using it.
    auto *grid = qobject_cast<QGridLayout *>(loader->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), loader->getLblLoadTarget());
    for (int i = 0; i < 6; ++i) {
        const TargetNames name = TargetNameList::all[static_cast<size_t>(i)];
        QRadioButton *button = loader->getRdo(name);
        EXPECT_EQ(TargetLoader::labelOf(name), labels[i]);
        // "&&" shows one ampersand; a single one would underline the next letter.
        EXPECT_EQ(button->text(), QString(labels[i]).replace("&", "&&"));
        // A lone ampersand would also give the button a keyboard shortcut, so there must be no
        // mnemonic either.
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << labels[i].toStdString();
        // The label takes column 0, so the preset at index i sits in column i + 1.
        EXPECT_EQ(grid->itemAtPosition(0, i + 1)->widget(), button);
        EXPECT_EQ(loader->getBtnGrpTarget()->buttons().count(button), 1);
    }
    EXPECT_TRUE(loader->getBtnGrpTarget()->exclusive());
    EXPECT_EQ(loader->getRdoBK(), loader->getRdo(TargetNames::BK)); // one button per preset
}

TEST(TargetDesignerPanel, EveryButtonClickDrawsAFreshPreset)
{
    // The counts are written out by hand, as a check that does not rely on the preset code which
    // supplies the expected points below.
    const std::pair<TargetNames, size_t> counts[] = {{TargetNames::Flat, 7},     {TargetNames::BK, 8},
                                                     {TargetNames::BK2, 8},      {TargetNames::BK3, 8},
                                                     {TargetNames::DeepTilt, 9}, {TargetNames::DeepTilt2, 9}};
    Options options;
    TargetDesignerPanel panel(options);
    panel.resize(800, 600);
    ASSERT_TRUE(showExposed(panel));
    for (const auto &[name, count] : counts) {
        QRadioButton *button = panel.getTargetLoader()->getRdo(name);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(selected(panel.getTargetLoader()), std::vector{name});
        const auto shown = panel.getTargetDesigner()->getFap();
        EXPECT_EQ(options.getPoints(), shown);
        EXPECT_EQ(shown->getNumberOfFrequencyDataPoints(), static_cast<int>(count));
        EXPECT_EQ(pointsOf(*shown), preset(name));

        // Edit, then choose the same button again: the edit is gone.
        clickGraph(panel, 8000, -20);
        // The edit goes into the shown set itself: a BK curve grows from 8 points to 9.
        EXPECT_EQ(shown->getNumberOfFrequencyDataPoints(), static_cast<int>(count) + 1);
        QTest::mouseClick(button, Qt::LeftButton);
        // A different set must be in place. Had the preset been restored by changing the old set,
        // this would fail even with the right points.
        EXPECT_NE(options.getPoints(), shown);
        EXPECT_EQ(pointsOf(*options.getPoints()), preset(name));
    }
    // The loop ends with DeepTilt2, so the settings now hold that preset, and its two end points
    // are checked against literal values.
    const PointList deepTilt2 = pointsOf(*options.getPoints());
    EXPECT_EQ(deepTilt2.end()[-2], std::make_pair(21000.0, -10.0));
    EXPECT_EQ(deepTilt2.end()[-1], std::make_pair(22050.0, -30.0));
}

TEST(TargetDesignerPanel, ProgramSelectionRunsOnTheSelectedButtonButNotOnADisabledOne)
{
    Options options;
    TargetDesignerPanel panel(options);
    panel.resize(800, 600);
    ASSERT_TRUE(showExposed(panel));
    const auto first = options.getPoints();
    // The edit makes the curve differ from Flat, so the comparison below can only pass if the
    // selection really loads the preset again.
    clickGraph(panel, 8000, -20);
    // Loads the preset whether or not the edit has cleared the button, just as a click by the user
    // would.
    panel.getTargetLoader()->setSelectedTarget(TargetNames::Flat);
    EXPECT_NE(options.getPoints(), first);
    EXPECT_EQ(pointsOf(*options.getPoints()), flatPoints);

    const auto beforeDisabled = options.getPoints();
    // Only this one button is disabled. Selecting it from the program has to behave like a click
    // on it and do nothing.
    panel.getTargetLoader()->getRdoBK()->setEnabled(false);
    panel.getTargetLoader()->setSelectedTarget(TargetNames::BK);
    EXPECT_EQ(options.getPoints(), beforeDisabled);
    EXPECT_EQ(selected(panel.getTargetLoader()), std::vector{TargetNames::Flat});
}

TEST(TargetDesignerPanel, GraphAboveTheCentredRow)
{
    Options options;
    TargetDesignerPanel panel(options);
    panel.resize(800, 600);
    ASSERT_TRUE(showExposed(panel));
    const QRect graph = panel.getTargetDesigner()->geometry();
    const QRect row = panel.getTargetLoader()->geometry();
    EXPECT_LT(graph.bottom(), row.top());
    EXPECT_GT(graph.height(), 500);
    EXPECT_GT(graph.width(), 750);
    // One pixel of tolerance, because an odd remainder cannot be split evenly between the two
    // sides.
    EXPECT_LE(std::abs(row.center().x() - panel.rect().center().x()), 1);
    EXPECT_LT(row.width(), 600);
}

namespace {

// Delivers the move directly to the widget, with no button pressed and without touching the real
// pointer. sendEvent returns after the event is handled, so the readout can be checked at once.
void movePointer(QWidget *widget, QPoint position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST(TargetDesignerPanel, PointerReadoutSaysWhatAClickThereWouldAdd)
{
    Options options;
    TargetDesignerPanel panel(options);
    panel.resize(800, 600);
    ASSERT_TRUE(showExposed(panel));
    TargetDesigner *designer = panel.getTargetDesigner();
    // Positions come from the designer's own columns, since the graph inside the panel is not
    // exactly 800 by 600.
    const auto x = designer->getMajorXAxisFrequencyPoints();
    const int top = designer->getGraphYStart();
    const int bottom = designer->getGraphYEnd();
    // A quarter of the 30 dB range is 7.5 dB, a level on the half-decibel raster.
    const int quarter = top + (bottom - top) / 4;
    struct Case {
        QPoint at;
        QString readout;
    };
    // Beyond 20 kHz the readout names the end point a click would move instead of a frequency. One
    // pixel outside the grid, to the left or below, it must be empty.
    const Case cases[] = {
        {{x[3], top}, "1000 Hz, 0.0 dB"},
        {{x[0], bottom}, "0 Hz, -30.0 dB"},
        {{x[1], quarter}, "100 Hz, -7.5 dB"},
        {{x[5], top}, "20000 Hz, 0.0 dB"},
        {{x[6], top}, "second-to-last point, 0.0 dB"},
        {{x[7], bottom}, "last point (half the sampling rate), -30.0 dB"},
        {{x[0] - 1, top}, ""},
        {{x[3], bottom + 1}, ""},
    };
    for (const Case &c : cases) {
        movePointer(designer, c.at);
        EXPECT_EQ(designer->pointerReadout(), c.readout) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(panel.getLblPointer()->text(), c.readout) << c.at.x() << "," << c.at.y();
    }

    // Where the readout says, a click adds exactly that point.
    const QPoint at(x[2] + (x[3] - x[2]) / 2, quarter);
    movePointer(designer, at);
    const QString said = panel.getLblPointer()->text();
    QTest::mouseClick(designer, Qt::LeftButton, {}, at);
    // The frequency is the text before the first space of the readout.
    const int hz = said.section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GE(options.getPoints()->findSimilarPoint(hz, -7.5), 0) << said.toStdString();

    // Moves back onto the grid first, so that there is a text for the leave event to clear.
    movePointer(designer, {x[3], top});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(designer, &leave);
    EXPECT_EQ(panel.getLblPointer()->text(), "");
}

TEST(TargetDesignerPanel, AnEditLeavesNoPresetSelected)
{
    Options options;
    TargetDesignerPanel panel(options);
    panel.resize(800, 600);
    ASSERT_TRUE(showExposed(panel));
    TargetLoader *loader = panel.getTargetLoader();
    TargetDesigner *designer = panel.getTargetDesigner();
    const auto x = designer->getMajorXAxisFrequencyPoints();
    const int top = designer->getGraphYStart();
    ASSERT_EQ(selected(loader), std::vector{TargetNames::Flat});

    // A click on an end point at its own level changes nothing.
    QTest::mouseClick(designer, Qt::LeftButton, {}, {x[6], designer->translateAmplitudeToYAxisPoint(-3)});
    EXPECT_EQ(pointsOf(*options.getPoints()), flatPoints);
    EXPECT_EQ(selected(loader), std::vector{TargetNames::Flat});

    // Added, moved and removed points each leave the curve no preset's.
    const std::pair<QPoint, const char *> edits[] = {
        {{x[6], top}, "end point moved"},
        {{x[4] + 7, designer->translateAmplitudeToYAxisPoint(-12)}, "point added"},
    };
    for (const auto &[at, what] : edits) {
        // Selecting BK before each edit restores both the curve and the checked button, so the
        // cases do not depend on each other.
        QTest::mouseClick(loader->getRdoBK(), Qt::LeftButton);
        ASSERT_EQ(selected(loader), std::vector{TargetNames::BK});
        QTest::mouseClick(designer, Qt::LeftButton, {}, at);
        EXPECT_TRUE(selected(loader).empty()) << what;
        EXPECT_EQ(loader->getBtnGrpTarget()->checkedButton(), nullptr) << what;
    }
    QTest::mouseClick(loader->getRdoBK(), Qt::LeftButton);
    clickGraph(panel, 400, 0); // BK's own point at 400 Hz: removed
    // BK has eight points, so seven shows that the click deleted one and did not add another.
    EXPECT_EQ(options.getPoints()->getNumberOfFrequencyDataPoints(), 7);
    EXPECT_TRUE(selected(loader).empty());

    // The preset can be chosen again afterwards, and is then selected.
    QTest::mouseClick(loader->getRdoBK(), Qt::LeftButton);
    EXPECT_EQ(selected(loader), std::vector{TargetNames::BK});
}
