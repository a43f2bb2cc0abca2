/*
 * Exercises the results tab from files to screen: small recordings and filters are written into a
 * temporary tool folder, the tab computes from them on a worker, and the tests read back its
 * curves, figures, fault lines and CSV. Tab bundles the folder, the options and the panel. Results
 * reach the widgets through the event loop, so tests wait with processEventsUntil() on
 * isComputing() before reading, while choices that merely select among computed results are read
 * straight after the click. A visible tab notices new files by itself; a hidden one leaves them
 * until it is shown.
 */
#include "screens/ResultsPanel.h"
#include "LegendClicking.h"
#include "SampleFileWriting.h"
#include "screens/CurveLegend.h"
#include "screens/FrequencyResponsePlot.h"
#include "screens/ImpulsePlot.h"
#include "screens/UseFilterWindow.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ToolFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace SampleFileWriting;
using Speaker = ToolFolder::Speaker;

// Lets the GUI thread work until `done` holds; far beyond any computation here.
bool processEventsUntil(const std::function<bool()> &done)
{
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. Waiting for !isComputing() therefore works only if the computation has already been
    // started; to await something the tab has yet to notice, the condition must also name its
    // visible effect.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000)
            return false;
        // Events are handled in slices of at most about 10 ms, so the condition and the time limit
        // are looked at often even when many events are queued.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// An impulse response with a direct sound of 0.5 at sample 441 and one echo 10 samples later,
// scaled by `echo`. At 44100 Hz that is 200 ms of signal with its peak at 10 ms. The echo makes a
// comb in the frequency response, so the deviation figures are not zero; a negative echo turns
// peaks into dips.
std::vector<double> room(double echo)
{
    std::vector<double> h(8820, 0.0);
    h[441] = 0.5;
    h[451] = 0.5 * echo;
    return h;
}

// A tab on a tool folder of small recordings and filters at 44100 (and a few at other rates).
struct Tab {
    // The declaration order matters for the teardown: members are destroyed in reverse, so the
    // panel goes first, then the options it works with, and the folder is removed last.
    QTemporaryDir dir;
    Options options;
    std::unique_ptr<ResultsPanel> panel;

    Tab()
    {
        // The root has to be set first, because recording() and filter() build their paths from it
        // through root().
        options.setRoomCorrectionRoot(dir.path());
        // A flat target makes every target level 0 dB, which the tests on the CSV and on the
        // target curve rely on.
        options.setPoints(Targets(options).getTarget(TargetNames::Flat));
        QDir(dir.path()).mkpath("ConvolverFilters");
        recording(Speaker::left, "44100", rawFloats(room(0.5)));
        recording(Speaker::right, "44100", rawFloats(room(-0.4)));
        recording(Speaker::left, "48000", rawFloats(room(0.5))); // the right one is missing
        recording(Speaker::left, "88200", rawFloats(room(0.5)));
        recording(Speaker::right, "88200", rawFloats(room(0.5)));
        // The first list is the left channel and the second the right. SOFT leaves the left
        // unchanged and halves the right; CUSTOM_2 filters only the left.
        filter("44100", "SOFT", wav({1.0}, {0.5}, 44100));
        filter("44100", "CUSTOM_2", wav({1.0, -0.5}, {1.0}, 44100));
        filter("88200", "STRONG", wav({1.0}, {1.0}, 88200));
        // The panel is built after the files so that its first look already finds all of them.
        panel = std::make_unique<ResultsPanel>(options);
        panel->resize(900, 700);
    }

    // Dereferences the optional path, so the root must have been set. It is read anew each time:
    // after a test changes the root, recording() and filter() write to the new folder.
    QString root() const { return *options.getRoomCorrectionRootPath(); }
    void recording(Speaker speaker, const QString &rate, const QByteArray &bytes)
    {
        write(ToolFolder::fileSystemPath(ToolFolder::impulseFile(root(), speaker, rate)), bytes);
    }
    void filter(const QString &rate, const QString &name, const QByteArray &bytes)
    {
        write(ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(root(), rate, name)), bytes);
    }
    // Brings the tab to rest on one rate. Selecting the rate explicitly is needed because the tab
    // may open on another one. The assertions end only this helper and not the calling test, which
    // would carry on after a failure here.
    void showAndSettle(const QString &rate = "44100")
    {
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        panel->getCboSamplingRate()->setCurrentText(rate);
        ASSERT_TRUE(processEventsUntil([&] { return !panel->isComputing(); }));
    }
    QStringList frequencyCurves() const { return panel->getPltFrequency()->curveNames(); }
    QStringList impulseCurves() const { return panel->getPltImpulse()->curveNames(); }
    // Empty lines are dropped, so tests can count lines and index them directly.
    QStringList figureLines() const { return panel->getLblFigures()->text().split('\n', Qt::SkipEmptyParts); }
};

TEST(ResultsPanelTest, OffersTheRatesWithBothRecordingsAndTheFiltersOfTheRate)
{
    Tab tab;
    tab.showAndSettle();
    QComboBox *rates = tab.panel->getCboSamplingRate();
    // 48000 has only its left recording and is not offered; the other two rates are complete.
    ASSERT_EQ(rates->count(), 2);
    EXPECT_EQ(rates->itemText(0), "44100");
    EXPECT_EQ(rates->itemText(1), "88200");
    // SOFT comes before CUSTOM_2, so the list is not in alphabetical order.
    EXPECT_EQ(tab.panel->filterNames(), QStringList({"SOFT", "CUSTOM_2"}));
    EXPECT_TRUE(tab.panel->filterCheckBox("SOFT")->isChecked());

    rates->setCurrentText("88200");
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    // The filter list is replaced and not extended: the names of 44100 are gone.
    EXPECT_EQ(tab.panel->filterNames(), QStringList({"STRONG"}));
    EXPECT_TRUE(tab.frequencyCurves().contains("Left STRONG"));
}

TEST(ResultsPanelTest, ChannelChoiceAndFilterBoxesDecideTheCurvesAndFigures)
{
    Tab tab;
    tab.showAndSettle();
    EXPECT_TRUE(tab.panel->getRdoBoth()->isChecked());
    EXPECT_EQ(tab.frequencyCurves(), QStringList({"Left measured", "Left SOFT", "Left CUSTOM_2", "Right measured",
                                                  "Right SOFT", "Right CUSTOM_2", "Target"}));
    EXPECT_EQ(tab.impulseCurves(), QStringList({"Left measured", "Left SOFT", "Left CUSTOM_2", "Right measured",
                                                "Right SOFT", "Right CUSTOM_2"}));
    const QStringList figures = tab.figureLines();
    // Two channels with three lines each: the measurement and the two filters.
    ASSERT_EQ(figures.size(), 6);
    // The left echo of 0.5 after 10 samples: a comb of about ±3 dB; SOFT passes it unchanged.
    EXPECT_TRUE(
        QRegularExpression("^measured, left: \u00B1\\d+\\.\\d dB, max \\d+\\.\\d dB$").match(figures[0]).hasMatch())
        << figures[0].toStdString();
    // Cutting off "soft" (4 characters) and "measured" (8) leaves ", left: …" in both lines, so
    // this compares the figures themselves.
    EXPECT_EQ(figures[1].mid(4), figures[0].mid(8)) << figures[1].toStdString();
    EXPECT_TRUE(figures[2].startsWith("custom_2, left: \u00B1"));

    tab.panel->getRdoRight()->click();
    // Read without waiting: the channel choice picks from results already computed.
    EXPECT_EQ(tab.frequencyCurves(), QStringList({"Right measured", "Right SOFT", "Right CUSTOM_2", "Target"}));
    EXPECT_EQ(tab.figureLines().size(), 3);

    tab.panel->filterCheckBox("SOFT")->click();
    EXPECT_EQ(tab.frequencyCurves(), QStringList({"Right measured", "Right CUSTOM_2", "Target"}));
    EXPECT_EQ(tab.impulseCurves(), QStringList({"Right measured", "Right CUSTOM_2"}));

    tab.panel->getChkFilterResponses()->click();
    tab.panel->getRdoLeft()->click();
    // The filter's own response appears only for the ticked filter and directly after its
    // corrected curve; SOFT, unticked above, gets none.
    EXPECT_EQ(tab.frequencyCurves(), QStringList({"Left measured", "Left CUSTOM_2", "Left CUSTOM_2 filter", "Target"}));
    // The filter 1 − 0.5 z^-1 has its response in the curve: 20·log10(0.5) at DC, 20·log10(1.5) at Nyquist.
    const QList<QPointF> own = tab.panel->getPltFrequency()->curveSeries("Left CUSTOM_2 filter")->points();
    // The first point is at 20 Hz, so close to DC that 1 − 0.5 = 0.5 holds within the tolerance,
    // giving about -6.02 dB.
    EXPECT_NEAR(own.front().y(), 20 * std::log10(0.5), 0.01);
}

TEST(ResultsPanelTest, LegendTogglesSurviveARecomputation)
{
    Tab tab;
    tab.showAndSettle();
    FrequencyResponsePlot *plot = tab.panel->getPltFrequency();
    clickLegend(*tab.panel->getLstFrequencyLegend(), "Left SOFT");
    EXPECT_FALSE(plot->isCurveVisible("Left SOFT"));
    clickLegend(*tab.panel->getLstImpulseLegend(), "Right measured");
    // The two legends are independent: one curve is hidden in each plot, and each plot must
    // remember its own.
    EXPECT_FALSE(tab.panel->getPltImpulse()->isCurveVisible("Right measured"));

    // A new filter lands while the tab is on show: the tab sees it by itself.
    tab.filter("44100", "NORMAL", wav({1.0}, {1.0}, 44100));
    // Both conditions are needed. Right after the file is written the tab is idle and has not seen
    // it, so waiting only for the end of a computation would return too early.
    ASSERT_TRUE(processEventsUntil([&] { return tab.panel->filterCheckBox("NORMAL") && !tab.panel->isComputing(); }));
    // NORMAL takes its place between the others although it was written last, so the order does
    // not follow the time of writing.
    EXPECT_EQ(tab.panel->filterNames(), QStringList({"SOFT", "NORMAL", "CUSTOM_2"}));
    EXPECT_TRUE(plot->isCurveVisible("Left NORMAL"));
    EXPECT_FALSE(plot->isCurveVisible("Left SOFT"));
    EXPECT_FALSE(tab.panel->getPltImpulse()->isCurveVisible("Right measured"));
    clickLegend(*tab.panel->getLstFrequencyLegend(), "Left SOFT");
    EXPECT_TRUE(plot->isCurveVisible("Left SOFT"));
}

TEST(ResultsPanelTest, PositionCurvesAndFiguresShowOnlyWhenTheRateHasPositionRecordings)
{
    Tab tab;
    tab.showAndSettle();
    // Picks the lines about positions by a piece of text that the per-channel figures do not
    // contain.
    const auto positionFigures = [&] { return tab.figureLines().filter(", worst position "); };
    EXPECT_FALSE(tab.panel->getChkPositions()->isVisible());
    EXPECT_FALSE(tab.frequencyCurves().contains("Left positions"));
    EXPECT_TRUE(positionFigures().isEmpty());

    // Two positions land while the tab is on show, the second without its right half.
    const auto position = [&](Speaker speaker, int k, double echo) {
        write(ToolFolder::fileSystemPath(ToolFolder::positionFile(tab.root(), speaker, "44100", k)),
              rawFloats(room(echo)));
    };
    // The three files are written without letting events run in between, so the tab cannot look at
    // a half-written set.
    position(Speaker::left, 1, 0.5);
    position(Speaker::right, 1, -0.4);
    position(Speaker::left, 2, 0.2);
    ASSERT_TRUE(processEventsUntil([&] { return !positionFigures().isEmpty() && !tab.panel->isComputing(); }));
    EXPECT_TRUE(tab.panel->getChkPositions()->isVisible());
    // Each position curve follows the curve it belongs to, and the target stays last. The right
    // channel has its positions but no spread.
    EXPECT_EQ(
        tab.frequencyCurves(),
        QStringList({"Left measured", "Left positions", "Left position spread", "Left SOFT", "Left SOFT positions",
                     "Left CUSTOM_2", "Left CUSTOM_2 positions", "Right measured", "Right positions", "Right SOFT",
                     "Right SOFT positions", "Right CUSTOM_2", "Right CUSTOM_2 positions", "Target"}));
    // One line for the measurement and one per filter, over both speakers.
    const QStringList figures = positionFigures();
    // Unlike the per-channel figures there is no line per speaker here, so three lines cover the
    // measurement and both filters.
    ASSERT_EQ(figures.size(), 3);
    EXPECT_TRUE(figures[0].startsWith("measured: \u00B1")) << figures[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^soft: \u00B1\\d+\\.\\d dB over 2 positions, worst position \\d+\\.\\d dB$")
                    .match(figures[1])
                    .hasMatch())
        << figures[1].toStdString();
    EXPECT_TRUE(figures[2].startsWith("custom_2: \u00B1")) << figures[2].toStdString();
    // The right speaker alone was heard at one position only.
    tab.panel->getRdoRight()->click();
    // The count follows the chosen channel: the left was heard at two positions and the right at
    // one, which also switches the wording to the singular.
    EXPECT_TRUE(positionFigures()[1].contains(" over 1 position,")) << positionFigures()[1].toStdString();
    tab.panel->getRdoBoth()->click();
    EXPECT_EQ(tab.panel->getLblFaults()->text(),
              "RightSpeakerImpulseResponse44100_P2.pcm: missing; position 2 is left out on the right");
    // One legend click hides all of a channel's position lines together.
    clickLegend(*tab.panel->getLstFrequencyLegend(), "Left positions");
    // The bundle and the band are separate curves with separate entries, so hiding the lines must
    // leave the shaded spread alone.
    EXPECT_FALSE(tab.panel->getPltFrequency()->isCurveVisible("Left positions"));
    EXPECT_TRUE(tab.panel->getPltFrequency()->isCurveVisible("Left position spread"));
    // A single position spans no range, so the right channel has no band.
    EXPECT_FALSE(tab.frequencyCurves().contains("Right position spread"));
    // The position columns, then the columns measured through the filters.
    const QString header = tab.panel->csvText().split('\n')[1];
    // The first line of the CSV is the smoothing comment, so the column names are in the second. A
    // column for the right speaker at position 2 is there even though that recording is missing,
    // which keeps the columns paired.
    EXPECT_TRUE(header.contains(",left_p2_CUSTOM_2_db,right_p2_CUSTOM_2_db,left_SOFT_through_db,"))
        << header.toStdString();
    EXPECT_TRUE(header.endsWith(",left_CUSTOM_2_through_db,right_CUSTOM_2_through_db")) << header.toStdString();

    // The box takes every position curve and figure off at once.
    tab.panel->getChkPositions()->click();
    // Joining the names lets one search for "position" cover the position lines, the spreads and
    // the filters' predictions together.
    EXPECT_FALSE(tab.frequencyCurves().join(',').contains("position"));
    EXPECT_TRUE(positionFigures().isEmpty());
}

// The largest case for the layout: nine filters, all positions and every kind of curve in a window
// of 800 by 600. A new kind of curve changes the expected counts below.
TEST(ResultsPanelTest, EveryLegendEntryCanBeReachedAndToggledWithTheMostCurvesInASmallWindow)
{
    Tab tab;
    for (const char *name : {"ERB", "MINIMAL", "NORMAL", "STRONG", "CUSTOM_1", "CUSTOM_3", "CUSTOM_12"})
        tab.filter("44100", name, wav({1.0}, {1.0}, 44100));
    // And the most positions, each filter's predictions at them included.
    for (int k = 1; k <= ToolFolder::maxPositions; ++k) {
        // Each position gets another echo strength, 0.1 for the first and 0.1 more for each
        // further one, so the recordings differ.
        for (const Speaker speaker : ToolFolder::speakers)
            write(ToolFolder::fileSystemPath(ToolFolder::positionFile(tab.root(), speaker, "44100", k)),
                  rawFloats(room(0.1 * k)));
    }
    tab.panel->resize(800, 600);
    tab.showAndSettle();
    // Seven filters are added here to the two that Tab writes for this rate.
    ASSERT_EQ(tab.panel->filterNames().size(), 9);
    // Clicking only the unticked boxes leaves all nine ticked whatever the tab chose to tick at
    // first.
    for (const QString &name : tab.panel->filterNames()) {
        if (!tab.panel->filterCheckBox(name)->isChecked())
            tab.panel->filterCheckBox(name)->click();
    }
    tab.panel->getChkFilterResponses()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    ASSERT_TRUE(tab.panel->getRdoBoth()->isChecked());
    // Many filters take two lines of boxes rather than widening the tab.
    EXPECT_LE(tab.panel->minimumSizeHint().width(), 800);
    // The layout follows the new legends' widths on the next turn of the event loop.
    QApplication::processEvents();

    struct Case {
        CurvePlot *plot;
        CurveLegend *legend;
        // 2 measured + 2 x 9 corrected (+ 2 x 9 filter responses + the target + 2 x (positions and
        // their spread) + 2 x 9 filters' positions)
        qsizetype curves;
    };
    const Case cases[] = {{tab.panel->getPltFrequency(), tab.panel->getLstFrequencyLegend(), 61},
                          {tab.panel->getPltImpulse(), tab.panel->getLstImpulseLegend(), 20}};
    // The frequency plot adds up to 2 + 18 + 18 + 1 + 4 + 18 = 61 curves; the impulse plot has
    // only the 2 measured and 18 corrected ones.
    for (const Case &c : cases) {
        const QStringList names = c.plot->curveNames();
        ASSERT_EQ(names.size(), c.curves);
        ASSERT_EQ(c.legend->count(), c.curves);
        // The legend sits inside the window, beside its plot, not under it.
        const QRect legendArea(c.legend->mapTo(tab.panel.get(), QPoint(0, 0)), c.legend->size());
        // Both rectangles are mapped into the panel's coordinates, as positions relative to
        // different parents could not be compared.
        EXPECT_TRUE(tab.panel->rect().contains(legendArea));
        // At least three rows must fit, so that the legend remains usable as a scrolling list.
        EXPECT_GE(c.legend->viewport()->height(), 3 * c.legend->visualItemRect(c.legend->item(0)).height());
        const QRect plotArea(c.plot->mapTo(tab.panel.get(), QPoint(0, 0)), c.plot->size());
        EXPECT_FALSE(plotArea.intersects(legendArea));
        for (const QString &name : names) {
            ASSERT_TRUE(c.plot->isCurveVisible(name)) << name.toStdString();
            // The whole name shows, none cut short.
            EXPECT_GE(c.legend->viewport()->width(), c.legend->visualItemRect(c.legend->entry(name)).left() +
                                                         c.legend->fontMetrics().horizontalAdvance(name) +
                                                         c.legend->iconSize().width())
                << name.toStdString();
            // The second click restores the curve, so every entry is tried from the same state
            // with all curves visible.
            clickLegend(*c.legend, name);
            EXPECT_FALSE(c.plot->isCurveVisible(name)) << name.toStdString();
            clickLegend(*c.legend, name);
            EXPECT_TRUE(c.plot->isCurveVisible(name)) << name.toStdString();
        }
    }
}

TEST(ResultsPanelTest, ExportWritesTheTickedCurvesThroughTheFileDialog)
{
    Tab tab;
    tab.showAndSettle();
    // Unticking SOFT lets the header check below show that the export leaves out unticked filters.
    tab.panel->filterCheckBox("SOFT")->click();
    ASSERT_TRUE(tab.panel->getBtnExport()->isEnabled());

    struct Case {
        QString path;
        bool written;
    };
    const QString good = tab.dir.filePath("curves.csv");
    const Case cases[] = {{good, true}, {tab.dir.filePath("no such folder/curves.csv"), false}};
    for (const Case &c : cases) {
        // The click returns while the dialog is still open, so the test can go on to operate it.
        tab.panel->getBtnExport()->click();
        QFileDialog *dialog = tab.panel->getFcExport();
        ASSERT_NE(dialog, nullptr);
        // Qt's own dialog is required here: a native one could not be driven through selectFile()
        // and accept().
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        ASSERT_TRUE(processEventsUntil([&] { return dialog->isVisible(); }));
        // QFileDialog declares its accept() protected, so the call below goes through QDialog,
        // where it is public. It is virtual, so the file dialog's own version still runs.
        dialog->selectFile(c.path);
        // What the dialog's Save button does.
        static_cast<QDialog *>(dialog)->accept();
        // The second path lies in a folder that does not exist: no file may appear, and the status
        // must name the file and report the failure.
        EXPECT_EQ(QFile::exists(c.path), c.written) << c.path.toStdString();
        const QString status = tab.panel->getLblStatus()->text();
        if (c.written)
            EXPECT_TRUE(status.startsWith("Exported the curves to")) << status.toStdString();
        else
            EXPECT_TRUE(status.startsWith("Export to curves.csv failed: ")) << status.toStdString();
    }

    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Two header lines and 479 rows. The frequencies rise from 20 Hz in steps of 1/48 octave; 20
    // kHz is 48·log2(1000) ≈ 478.4 steps up, so the steps 0 to 478 fit.
    ASSERT_EQ(lines.size(), 481);
    EXPECT_EQ(lines[0], "# smoothing: 1/6 octave");
    EXPECT_EQ(lines[1], "frequency_hz,left_measured_db,right_measured_db,target_db,left_CUSTOM_2_db,right_CUSTOM_2_db,"
                        "left_CUSTOM_2_through_db,right_CUSTOM_2_through_db");
    // Splitting keeps empty cells, so this counts columns whether or not each has a value.
    EXPECT_EQ(lines[2].split(',').size(), 8);
    // The fourth column is target_db, which is 0 everywhere for the flat target.
    EXPECT_EQ(lines[2].split(',')[3], "0.0000");
}

TEST(ResultsPanelTest, BadFilesGetALineEachWhileTheOtherCurvesShow)
{
    Tab tab;
    const QByteArray whole = rawFloats(room(0.5));
    // 8820 samples of 4 bytes are 35280 bytes; without the last two, 35278 remain, which is no
    // whole number of samples.
    tab.recording(Speaker::left, "44100", whole.left(whole.size() - 2));
    // The file name says 44100 while the header says 48000, so the rate in the file must be
    // checked against the name.
    tab.filter("44100", "STRONG", wav({1.0}, {1.0}, 48000));
    tab.filter("44100", "ERB", "RIFF");
    tab.showAndSettle();
    EXPECT_EQ(tab.panel->getLblFaults()->text(),
              "LeftSpeakerImpulseResponse44100.pcm: cut off in the middle of a sample (35278 bytes)\n"
              "Stereo44100ERB.wav: not a WAV file\n"
              "Stereo44100STRONG.wav: sampled at 48000 Hz, not 44100 Hz");
    // Without the left measurement there is nothing to predict from, so the left filter curves
    // vanish too, although SOFT and CUSTOM_2 are sound files.
    EXPECT_EQ(tab.frequencyCurves(), QStringList({"Right measured", "Right SOFT", "Right CUSTOM_2", "Target"}));
    EXPECT_EQ(tab.figureLines().size(), 3);
    EXPECT_TRUE(tab.panel->getBtnExport()->isEnabled());

    // Mended files clear their lines at the next look.
    tab.recording(Speaker::left, "44100", whole);
    tab.filter("44100", "STRONG", wav({1.0}, {1.0}, 44100));
    tab.filter("44100", "ERB", wav({1.0}, {1.0}, 44100));
    // Waiting for the empty fault text matters: the tab is idle when the files are mended and has
    // to notice them first.
    ASSERT_TRUE(
        processEventsUntil([&] { return tab.panel->getLblFaults()->text().isEmpty() && !tab.panel->isComputing(); }));
    EXPECT_TRUE(tab.frequencyCurves().contains("Left STRONG"));
}

TEST(ResultsPanelTest, ShowsComputingWhileItWorksAndTheNewTargetWhenShownAgain)
{
    Tab tab;
    // Shown without showAndSettle(), because no events may run before the next checks: the
    // finished result could arrive and end the state under test.
    tab.panel->show();
    // The first look starts a computation on its worker; the tab says so at once.
    EXPECT_TRUE(tab.panel->isComputing());
    EXPECT_EQ(tab.panel->getLblStatus()->text(), "Computing\u2026");
    EXPECT_FALSE(tab.panel->getBtnExport()->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    EXPECT_TRUE(tab.panel->getLblStatus()->text().isEmpty());

    auto targetAt1k = [&] {
        const QList<QPointF> points = tab.panel->getPltFrequency()->curveSeries("Target")->points();
        // Turns 1 kHz into an index on the 1/48-octave grid from 20 Hz: 48·log2(50) ≈ 270.9, and
        // adding 0.5 before the cut rounds it to 271. That point lies at about 1001 Hz.
        return points[static_cast<qsizetype>(48 * std::log2(1000.0 / 20.0) + 0.5)].y();
    };
    EXPECT_NEAR(targetAt1k(), 0.0, 1e-9);
    tab.panel->hide();
    // The target is changed while the tab is hidden, so only showing it again can bring the change
    // to the screen.
    tab.options.editPoints([](FrequencyAmplitudePoints &points) { points.addFrequencyAmplitudePoint(1000, -6); });
    tab.panel->show();
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    // The tolerance is wider than before because the grid point is slightly off 1 kHz, where the
    // target is exactly -6 dB.
    EXPECT_NEAR(targetAt1k(), -6.0, 0.05);
}

TEST(ResultsPanelTest, ANewToolFolderIsLookedAtAtOnceAndItsFirstFilterFolderIsSeen)
{
    Tab tab;
    tab.showAndSettle();
    // A tool folder with recordings but no ConvolverFilters yet: the first run makes it.
    QTemporaryDir other;
    tab.options.setRoomCorrectionRoot(other.path());
    // The root was changed just before, so these recordings land in the new folder.
    tab.recording(Speaker::left, "88200", rawFloats(room(0.5)));
    tab.recording(Speaker::right, "88200", rawFloats(room(0.5)));
    // Asks for the look directly, so the wait below starts with a computation already under way.
    tab.panel->recheckToolFolder();
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    // Only 88200 exists in the new folder, so the earlier choice of 44100 cannot be kept.
    EXPECT_EQ(tab.panel->getCboSamplingRate()->currentText(), "88200");
    EXPECT_TRUE(tab.panel->filterNames().isEmpty());
    EXPECT_EQ(tab.frequencyCurves(), QStringList({"Left measured", "Right measured", "Target"}));

    tab.filter("88200", "SOFT", wav({1.0}, {1.0}, 88200));
    // The filter's folder did not exist at the last look, so the tab must notice the folder's
    // appearance and not just changes within it.
    ASSERT_TRUE(processEventsUntil([&] { return tab.panel->filterCheckBox("SOFT") && !tab.panel->isComputing(); }));
    EXPECT_TRUE(tab.frequencyCurves().contains("Right SOFT"));
}

TEST(ResultsPanelTest, AHiddenTabLeavesTheWorkUntilItIsShown)
{
    Tab tab;
    tab.showAndSettle();
    tab.panel->hide();
    tab.filter("44100", "NORMAL", wav({1.0}, {1.0}, 44100));
    tab.panel->recheckToolFolder();
    EXPECT_FALSE(tab.panel->isComputing());
    // A null box means the tab has not even listed the filter; the explicit recheck was put off as
    // well.
    EXPECT_EQ(tab.panel->filterCheckBox("NORMAL"), nullptr);
    tab.panel->show();
    // Showing the tab makes up for the postponed look and has to start the computation before
    // show() returns, or this wait would end too soon.
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    EXPECT_TRUE(tab.frequencyCurves().contains("Left NORMAL"));
}

TEST(ResultsPanelTest, ATabClosedWhileComputingDropsTheLateResult)
{
    Tab tab;
    tab.panel->show();
    ASSERT_TRUE(tab.panel->isComputing());
    // Destroys the panel while its computation is still marked as running; nothing that finishes
    // later may touch its widgets.
    tab.panel.reset();
    // The worker's result, had it been queued past the tab's end, would run here.
    QApplication::processEvents();
    // A second round picks up events that were posted while the first was being handled.
    QApplication::processEvents();
    // Getting here without a crash is the result; there is no value left to compare.
    SUCCEED();
}

TEST(ResultsPanelTest, WildSampleValuesNeitherHangTheTabNorSquashTheOtherCurves)
{
    // Puts one extreme value 159 samples after the direct sound, so the rest of the recording
    // stays ordinary.
    const auto withSample = [](double value) {
        std::vector<double> h = room(0.5);
        h[600] = value;
        return h;
    };
    // Levels decide which files are refused: 1e4 is 80 dB and 1e6 is 120 dB, both within the limit
    // of 200 dB, while 3e38 is about 770 dB and 1e30 is 600 dB. A null leftCurve means that no
    // left curve is looked for.
    const struct {
        const char *name;
        std::function<void(Tab &)> spoil;
        const char *fault; // empty: the curves are shown
        const char *leftCurve;
    } cases[] = {
        {"1e4 in a recording", [&](Tab &t) { t.recording(Speaker::left, "44100", rawFloats(withSample(1e4))); }, "",
         "Left measured"},
        {"3e38 in a recording", [&](Tab &t) { t.recording(Speaker::left, "44100", rawFloats(withSample(3e38))); },
         "LeftSpeakerImpulseResponse44100.pcm: its level reaches ", nullptr},
        {"1e6 in a filter",
         [](Tab &t) {
             t.filter("44100", "SOFT", wav({1.0, 0.0, 1e6}, {1.0}, 44100));
         },
         "", "Left SOFT"},
        {"1e30 in a filter",
         [](Tab &t) {
             t.filter("44100", "SOFT", wav({1.0, 0.0, 1e30}, {1.0}, 44100));
         },
         "Stereo44100SOFT.wav: its level reaches ", nullptr},
    };
    for (const auto &c : cases) {
        Tab tab;
        c.spoil(tab);
        tab.showAndSettle();
        const QString faults = tab.panel->getLblFaults()->text();
        // Tests the first character, so an empty string takes the branch that expects no fault
        // line at all.
        if (*c.fault) {
            EXPECT_TRUE(faults.startsWith(c.fault)) << c.name << ": " << faults.toStdString();
            // The level itself is not compared; only the start and the end of the line are fixed.
            EXPECT_TRUE(faults.endsWith("dB, beyond \u00B1200 dB; it is not shown")) << faults.toStdString();
        } else {
            EXPECT_EQ(faults, QString()) << c.name;
        }
        if (c.leftCurve) {
            EXPECT_TRUE(tab.frequencyCurves().contains(c.leftCurve)) << c.name;
        }
        EXPECT_TRUE(tab.frequencyCurves().contains("Right measured")) << c.name;
        // The casts give both pointers the common base type that the braced list needs.
        for (CurvePlot *plot : {static_cast<CurvePlot *>(tab.panel->getPltFrequency()),
                                static_cast<CurvePlot *>(tab.panel->getPltImpulse())}) {
            const QValueAxis *axis = plot->valueAxis();
            EXPECT_TRUE(std::isfinite(axis->min()) && std::isfinite(axis->max())) << c.name;
            // Ticks are drawn at a fixed interval, so a huge range with a small interval would
            // mean an enormous number of them. The range divided by the interval is kept under the
            // plot's own limit.
            EXPECT_LE((axis->max() - axis->min()) / axis->tickInterval(), CurvePlot::mostTicks) << c.name;
        }
        // The window still answers and paints.
        EXPECT_FALSE(tab.panel->grab().isNull());
    }
}

TEST(ResultsPanelTest, ASilentFilterIsCalledSilentWithoutADeviationFigure)
{
    const struct {
        double peak;
        bool silent;
    } cases[] = {{0.0, true}, {0.0003, true}, {0.003, false}}; // -inf, about -70 and -50 dBFS
    // The limit for silence lies between the last two peaks: 0.0003 is about -70.5 dB and 0.003
    // about -50.5 dB.
    for (const auto &c : cases) {
        Tab tab;
        tab.filter("44100", "SOFT", wav({c.peak}, {c.peak}, 44100));
        tab.showAndSettle();
        const QStringList figures = tab.figureLines();
        // contains() on a list compares whole lines, so a silent channel must show exactly this
        // text with no figure after it.
        EXPECT_EQ(figures.contains("soft, left: silent"), c.silent) << c.peak << figures.join('|').toStdString();
        EXPECT_EQ(figures.contains("soft, right: silent"), c.silent) << c.peak;
        // A silent filter's curve is left out as well, since its level would lie far below the
        // others or be minus infinity.
        EXPECT_EQ(tab.frequencyCurves().contains("Left SOFT"), !c.silent) << c.peak;
        // Each channel has exactly one line for the filter either way; the word "silent" replaces
        // the figures and does not add to them.
        EXPECT_EQ(figures.filter("soft, ").size(), 2) << c.peak;
    }
}

TEST(ResultsPanelTest, WithoutRecordingsItSaysWhatToDo)
{
    // Tab is not used because it writes recordings; here the folder stays empty.
    QTemporaryDir dir;
    Options options;
    options.setRoomCorrectionRoot(dir.path());
    ResultsPanel panel(options);
    panel.show();
    EXPECT_EQ(panel.getCboSamplingRate()->count(), 0);
    // With no complete rate there is nothing to compute, so the tab is idle straight after show().
    EXPECT_FALSE(panel.isComputing());
    EXPECT_TRUE(panel.getLblStatus()->text().startsWith("No sampling rate has both recordings yet"));
    EXPECT_FALSE(panel.getBtnExport()->isEnabled());
}

} // namespace

// Level match moves each prediction by its own mean deviation, shown in the
// legend; the smoothing choice recomputes the curves and the figures and is
// named in the CSV.
TEST(ResultsPanelTest, LevelMatchAndSmoothingChangeTheCurvesAndFiguresAsDefined)
{
    Tab tab;
    tab.showAndSettle();
    ResultsPanel &panel = *tab.panel;
    EXPECT_EQ(panel.getLblExplanation()->text(), "\u00B1x dB: standard deviation from the target, 30 Hz\u201316 kHz, "
                                                 "level removed; max: largest such deviation");
    ASSERT_TRUE(panel.getChkLevelMatch()->isChecked()) << "on by default";
    EXPECT_EQ(panel.getCboSmoothing()->currentText(), "1/6 octave");

    // Computes the expected values directly from the same files, filters and target as the tab,
    // with only the smoothing to choose, so the drawn curves can be compared with numbers that
    // never went through the widgets.
    const auto computed = [&](int smoothing) {
        return ResultsComputation::compute(
            {tab.root(), "44100", {"SOFT", "CUSTOM_2"}, *tab.options.copyPoints(), smoothing});
    };
    const ResultsComputation::Results sixth = computed(6);
    // Filters come back in the order requested, so index 0 is SOFT, and channel 1 is the right
    // one.
    const ResultsComputation::FilterChannel &soft = sixth.filters[0].channels[1];
    const auto drawn = [&](const QString &name) {
        QVector<double> y;
        for (const QPointF &point : panel.getPltFrequency()->curveSeries(name)->points())
            y.append(point.y());
        return y;
    };
    // The entry is found by the curve's name even when its text has the level shift appended.
    const auto legendText = [&](const QString &name) { return panel.getLstFrequencyLegend()->entry(name)->text(); };
    // The right SOFT filter halves the level: matched, it is moved back up by its mean.
    ASSERT_LT(soft.deviation.mean, -5.0);
    const QVector<double> matched = drawn("Right SOFT");
    ASSERT_EQ(matched.size(), soft.corrected.size());
    // Every 40th point is enough, as matching moves the whole curve by one constant.
    for (qsizetype i = 0; i < matched.size(); i += 40)
        EXPECT_NEAR(matched[i], soft.corrected[i] - soft.deviation.mean, 1e-9) << i;
    // The shift shown is the negated mean; the mean is below -5 here, so the number is positive
    // and the plus sign can be part of the fixed text.
    EXPECT_EQ(legendText("Right SOFT"),
              QStringLiteral("Right SOFT (+%1 dB)").arg(QString::number(-soft.deviation.mean, 'f', 1)));

    panel.getChkLevelMatch()->setChecked(false);
    const QVector<double> asIs = drawn("Right SOFT");
    // Without matching the drawn values are the computed ones, with no shift left over.
    for (qsizetype i = 0; i < asIs.size(); i += 40)
        EXPECT_NEAR(asIs[i], soft.corrected[i], 1e-9) << i;
    EXPECT_EQ(legendText("Right SOFT"), "Right SOFT");
    // The figures already leave the level out; matching changes none of them.
    const QString figures = panel.getLblFigures()->text();
    panel.getChkLevelMatch()->setChecked(true);
    EXPECT_EQ(panel.getLblFigures()->text(), figures);

    panel.getCboSmoothing()->setCurrentIndex(panel.getCboSmoothing()->findText("1/24 octave"));
    ASSERT_TRUE(processEventsUntil([&] { return !panel.isComputing(); }));
    const ResultsComputation::Results fine = computed(24);
    const auto &measured = fine.channels[0].deviation;
    // value(0) yields an empty string if there are no lines, so a missing figure fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(tab.figureLines().value(0),
              QStringLiteral("measured, left: \u00B1%1 dB, max %2 dB")
                  .arg(QString::number(measured.standardDeviation, 'f', 1), QString::number(measured.maximum, 'f', 1)));
    EXPECT_NE(panel.getLblFigures()->text(), figures);
    // The measured curve itself differs between the two widths, so the changed figures come from
    // new curves and not only from a new label.
    EXPECT_NE(fine.channels[0].measured, sixth.channels[0].measured);
    EXPECT_TRUE(panel.csvText().startsWith("# smoothing: 1/24 octave\n"));
}

// The tab opens on the rate last recorded or run, and follows a later one,
// rather than on the highest rate recorded.
TEST(ResultsPanelTest, OpensOnTheRateOfTheLastRecordingOrRun)
{
    Tab tab;
    // The last rate is set before a new panel replaces the one made by Tab, so it is known when
    // the panel first looks. 44100 is the lower of the two offered rates, which tells this case
    // from simply opening on the highest.
    tab.options.setLastRate("44100");
    tab.panel = std::make_unique<ResultsPanel>(tab.options);
    tab.panel->show();
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    EXPECT_EQ(tab.panel->getCboSamplingRate()->currentText(), "44100");
    tab.panel->hide();
    tab.options.setLastRate("88200");
    tab.panel->show();
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    EXPECT_EQ(tab.panel->getCboSamplingRate()->currentText(), "88200");
    // The user's own choice stays until the next recording or run.
    tab.panel->getCboSamplingRate()->setCurrentText("44100");
    // The last rate is still 88200 here, so a refresh that applied it again without a change would
    // undo the choice.
    tab.panel->refresh();
    EXPECT_EQ(tab.panel->getCboSamplingRate()->currentText(), "44100");
}

#ifdef Q_OS_UNIX
namespace {
// Only built on Unix-like systems, as it depends on a symbolic link that points to itself.
TEST(ResultsPanelTest, ASampleFolderThatCannotBeReadIsNamedNotTakenForMissingRecordings)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("drc-3.2.0");
    const QString sample = dir.filePath("drc-3.2.0/sample");
    // Link and target are the same path, so resolving it never ends and the system reports an
    // error, which differs from the folder simply not being there.
    ASSERT_TRUE(QFile::link(sample, sample));
    Options options;
    options.setRoomCorrectionRoot(dir.path());
    ResultsPanel panel(options);
    panel.show();
    // Read without waiting, so the message has to be in place when show() returns.
    EXPECT_EQ(panel.getLblStatus()->text(), "The folder " + sample + " cannot be read: its links lead in a circle");
}
} // namespace
#endif

// Each ticked filter's headroom sits below the figures, and "Use This
// Filter…" writes the set-ups of a ticked one, the first to begin with.
TEST(ResultsPanelTest, HeadroomOfTheTickedFiltersAndUseThisFilter)
{
    Tab tab;
    tab.showAndSettle();
    // SOFT passes at unity; CUSTOM_2 = [1, -0.5] lifts 20 kHz by 3.4 dB.
    QStringList lines = tab.panel->getLblHeadroom()->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The texts use the real minus sign U+2212 and not a hyphen. Even at a largest gain of 0.0 dB
    // the recommended preamp is 0.5 dB below zero.
    EXPECT_EQ(lines[0],
              QStringLiteral("soft: largest gain 0.0 dB, peak sample 1.0000, recommended preamp \u22120.5 dB"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("custom_2: largest gain 3.4 dB, peak sample 1.0000")));
    // At 20 kHz the gain is about 3.44 dB; with the same half decibel on top that is 3.94, and the
    // recommended 4.0 lies just above it.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("recommended preamp \u22124.0 dB")));
    // The window starts on the first ticked filter and offers the others.
    ASSERT_TRUE(tab.panel->getBtnUseFilter()->isEnabled());
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points to a temporary folder while the window opens and writes, so that anything
    // located through it stays out of the real home folder. The old value is put back afterwards.
    qputenv("HOME", home.path().toUtf8());
    QTest::mouseClick(tab.panel->getBtnUseFilter(), Qt::LeftButton);
    UseFilterWindow *window = tab.panel->useFilterWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->getLblFilter()->text().startsWith("Stereo44100SOFT.wav: "));
    ASSERT_EQ(window->getCboFilter()->count(), 2);
    // Opening the window writes nothing for CUSTOM_2; its set-up appears only once that filter is
    // chosen.
    EXPECT_FALSE(QFileInfo::exists(tab.root() + "/ConvolverFilters/Stereo44100CUSTOM_2.pipewire.conf"));
    window->getCboFilter()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the signal is sent by hand to stand for the user's pick.
    emit window->getCboFilter()->activated(1);
    qputenv("HOME", oldHome);
    EXPECT_TRUE(window->getLblFilter()->text().startsWith("Stereo44100CUSTOM_2.wav: "));
    EXPECT_TRUE(QFileInfo::exists(tab.root() + "/ConvolverFilters/Stereo44100CUSTOM_2.pipewire.conf"));

    tab.panel->filterCheckBox("SOFT")->setChecked(false);
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    // The headroom lines follow the ticks: with SOFT off only CUSTOM_2 is left.
    EXPECT_EQ(tab.panel->getLblHeadroom()->text().split('\n').size(), 1);

    tab.panel->filterCheckBox("CUSTOM_2")->setChecked(false);
    ASSERT_TRUE(processEventsUntil([&] { return !tab.panel->isComputing(); }));
    // With no filter ticked there is none the window could start on, so the button is off.
    EXPECT_FALSE(tab.panel->getBtnUseFilter()->isEnabled());
}
