/*
 * Drives the standard filter tab through its real controls, with fake DRC and SoX programs that
 * log their calls and can be told to wait or to fail. A test sets up a Tab, changes options if it
 * needs to, calls build(), then clicks and reads the status line, the call log and the output
 * folder. Runs go on in a worker, so waitUntil() stands between a press and its result. To look at
 * a run halfway, a test configures the tools to wait for the file named by goFile() and creates
 * that file when the run may go on.
 */
#include "screens/StandardFiltersPanel.h"
#include "EventWait.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "screens/RunProgress.h"
#include "screens/UseFilterAction.h"
#include "screens/UseFilterWindow.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// The file the stand-in DRC waits for; the working directory is the test's own.
QString goFile()
{
    // The path is worked out at each call from the current directory, so it is right only while a
    // Tab exists.
    return QDir::current().absoluteFilePath(QStringLiteral("go"));
}

// Fixture for one tab in its own working directory. The panel is not made by the constructor, so
// that a test can still change the options the panel reads when it is built. It is declared last
// and so destroyed first, while the options and the tool folder still exist.
struct Tab {
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    Options options;
    std::unique_ptr<StandardFiltersPanel> panel;

    explicit Tab(const QStringList &ratesRecorded = {}, const QStringList &config = {}) : tools(QStringLiteral("tools"))
    {
        // Only now is the working directory the test's own.
        QStringList lines = config;
        // The callers' config lists are made before the working directory changes, so they can't
        // hold the real path yet and carry "<go>" instead. Lines given to setConfig() later don't
        // pass through here and need goFile() itself.
        lines.replaceInStrings(QStringLiteral("<go>"), goFile());
        tools.setConfig(lines);
        for (const QString &rate : ratesRecorded)
            tools.recordImpulses(rate);
        tools.useIn(options);
        options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    }
    // The returned reference is valid until the panel is reset or build() is called again, which
    // replaces the panel.
    StandardFiltersPanel &build()
    {
        panel = std::make_unique<StandardFiltersPanel>(options);
        return *panel;
    }
    // Works through the combo box, so the panel reacts as it does to a user's choice. The rate
    // must be in the list: findText() gives -1 for others, which would clear the selection.
    // Choosing the rate that is already current signals no change.
    void selectRate(const QString &rate) const
    {
        QComboBox *rates = panel->getCboSamplingRate();
        rates->setCurrentIndex(rates->findText(rate));
    }
    // Goes through all five boxes, so the ones not named are unticked; an empty list unticks
    // everything. The boxes change one by one, and the panel sees each step in between.
    void tickOnly(std::initializer_list<QCheckBox *> boxes) const
    {
        for (QCheckBox *box : {panel->getChkERB(), panel->getChkMinimal(), panel->getChkSoft(), panel->getChkNormal(),
                               panel->getChkStrong()})
            box->setChecked(std::find(boxes.begin(), boxes.end(), box) != boxes.end());
    }
    // Compares the start only, so it also holds for a run that ended with a list of failed filters
    // after these words.
    bool finished() const
    {
        return panel->getLblStatus()->text().startsWith(QStringLiteral("Status: Finished generating filters"));
    }
};

// The grid row that holds `widget`, or -1.
int rowOf(QGridLayout *grid, QWidget *widget)
{
    // Looks for cells that hold a nested layout with the widget directly in it. A widget that is
    // put into the grid without such a layout is not found and gives -1.
    for (int i = 0; i < grid->count(); ++i) {
        QLayout *cell = grid->itemAt(i)->layout();
        if (cell && cell->indexOf(widget) >= 0) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            return row;
        }
    }
    return -1;
}

// Answers the calibration chooser as soon as it is up: with `file`, or
// cancelled when `file` is empty.
void answerChooser(StandardFiltersPanel &panel, const QString &file)
{
    // Must be called before the click that opens the chooser, because that click returns only
    // after the chooser is closed. The timer fires inside the chooser's own event loop; if the
    // dialog isn't visible yet, the function queues itself again. With the panel as context, a
    // pending call is dropped when the panel is destroyed.
    QTimer::singleShot(0, &panel, [&panel, file] {
        QFileDialog *dialog = panel.getFcMicComp();
        if (!dialog || !dialog->isVisible()) {
            answerChooser(panel, file);
            return;
        }
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(file);
            // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the
            // file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        }
    });
}

} // namespace

TEST(StandardFiltersPanel, ControlsTextsAndOrder)
{
    Tab tab;
    StandardFiltersPanel &panel = tab.build();

    EXPECT_EQ(panel.title(), "Standard Filter Generation");
    EXPECT_EQ(panel.size(), QSize(800, 600));
    QStringList rates;
    for (int i = 0; i < panel.getCboSamplingRate()->count(); ++i)
        rates << panel.getCboSamplingRate()->itemText(i);
    EXPECT_EQ(rates, (QStringList{"44100", "48000", "88200", "96000"}));
    EXPECT_EQ(panel.getCboSamplingRate()->currentIndex(), 0);

    auto *grid = qobject_cast<QGridLayout *>(panel.layout());
    ASSERT_TRUE(grid);
    // The controls from top to bottom with their first texts. No recordings were made for this
    // Tab, which is why the status line already gives a reason.
    const std::vector<std::pair<QWidget *, QString>> column{
        {panel.getLblSamplingRate(), "Sampling Rate"},
        {panel.getCboSamplingRate(), "44100"},
        {panel.getLblRecordings(), ""},
        {panel.getLblSpace0(), "  "},
        {panel.getLblFilterTypes(), "Filter Types:"},
        {panel.getChkERB(), "ERB Psycho Acoustic"},
        {panel.getChkMinimal(), "Minimal"},
        {panel.getChkSoft(), "Soft"},
        {panel.getChkNormal(), "Normal"},
        {panel.getChkStrong(), "Strong"},
        {panel.getLblSpace1(), "   "},
        {panel.getChkMicCompensation(), "Use Microphone Calibration File"},
        {panel.getLblMicCompensation(), "Mic calibration file:"},
        {panel.getBtnGenerateFilters(), "Generate Selected Filters     "},
        {panel.getLblStatus(), "Status: No recordings at 44100: record both speakers on the Record Sweep tab first"},
        {panel.getRunProgress(), ""},
    };
    int previous = -1;
    for (const auto &[widget, text] : column) {
        QString shown;
        // RunProgress is none of these three kinds, so its text stays empty and matches the empty
        // string in the table.
        if (auto *label = qobject_cast<QLabel *>(widget))
            shown = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown = button->text();
        else if (auto *list = qobject_cast<QComboBox *>(widget))
            shown = list->currentText();
        EXPECT_EQ(shown, text);
        const int row = rowOf(grid, widget);
        // The first control is expected on row 1, as -1 + 1 + 1 = 1, and each later one exactly
        // one row below the one before. The sixteenth, the progress display, is therefore on row
        // 16. A missing control or a gap fails here.
        EXPECT_EQ(row, previous + 1 + (previous < 0 ? 1 : 0)) << text.toStdString();
        previous = row;
    }
    for (QCheckBox *box :
         {panel.getChkERB(), panel.getChkMinimal(), panel.getChkSoft(), panel.getChkNormal(), panel.getChkStrong()})
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    // Getters hand out the one control they made.
    EXPECT_EQ(panel.getChkSoft(), panel.getChkSoft());
}

TEST(StandardFiltersPanel, ButtonFollowsTheImpulseFilesOfTheSelectedRate)
{
    Tab tab({QStringLiteral("48000")});
    StandardFiltersPanel &panel = tab.build();
    QPushButton *button = panel.getBtnGenerateFilters();
    // The tab starts at 44100, and only 48000 has recordings.
    EXPECT_FALSE(button->isEnabled());

    tab.selectRate(QStringLiteral("48000"));
    EXPECT_TRUE(button->isEnabled());
    tab.selectRate(QStringLiteral("44100"));
    EXPECT_FALSE(button->isEnabled());

    // Only the right file of 88200: still disabled.
    tab.tools.writeFile(tab.tools.drcFolder() + QStringLiteral("/RightSpeakerImpulseResponse88200.pcm"));
    // One channel is not enough, since a filter needs the impulse of both speakers.
    tab.selectRate(QStringLiteral("88200"));
    EXPECT_FALSE(button->isEnabled());

    // Files recorded after the check count at the next change of rate only.
    tab.tools.recordImpulses(QStringLiteral("44100"));
    EXPECT_FALSE(button->isEnabled());
    tab.selectRate(QStringLiteral("44100"));
    EXPECT_TRUE(button->isEnabled());
}

TEST(StandardFiltersPanel, CalibrationStateWhenBuilt)
{
    // Each case gives the two stored settings and what the panel must make of them. The box is
    // ticked only if calibration is in use and a file is known; the label shows a known path even
    // when it is greyed out.
    struct Case {
        const char *name;
        bool use;
        QString file;
        bool ticked;
        QString label;
        bool labelEnabled;
    };
    const Case cases[] = {
        {"in use with a file", true, QStringLiteral("/mic/cal.txt"), true, "Mic calibration file: /mic/cal.txt", true},
        {"in use without a file", true, QString(), false, "Mic calibration file:", false},
        {"a file, not in use", false, QStringLiteral("/mic/cal.txt"), false, "Mic calibration file: /mic/cal.txt",
         false},
        {"nothing", false, QString(), false, "Mic calibration file:", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tab tab;
        // The settings go in before build(), because the test is about what the panel takes from
        // them while it is constructed.
        tab.options.setUseMicCompensationFile(c.use);
        if (!c.file.isEmpty())
            tab.options.setMicCompensationFile(c.file);
        StandardFiltersPanel &panel = tab.build();
        EXPECT_EQ(panel.getChkMicCompensation()->isChecked(), c.ticked);
        EXPECT_EQ(panel.getLblMicCompensation()->text(), c.label);
        EXPECT_EQ(panel.getLblMicCompensation()->isEnabled(), c.labelEnabled);
    }
}

TEST(StandardFiltersPanel, CalibrationChooser)
{
    // Each case is one click on the unticked box, with the chooser either accepted or cancelled.
    // What a cancel does depends on whether an earlier file exists: with one, the box stays ticked
    // and that file is used; without one, the box goes back to unticked.
    struct Case {
        const char *name;
        QString earlierFile;
        bool choose;
        bool ticked;
        bool use;
        QString label;
        bool labelEnabled;
    };
    const Case cases[] = {
        {"a file chosen", QString(), true, true, true, "Mic compensation file: <chosen>", true},
        {"cancelled after an earlier choice", QStringLiteral("/mic/old.txt"), false, true, true,
         "Mic compensation file: /mic/old.txt", true},
        {"cancelled with no file ever chosen", QString(), false, false, false, "Mic compensation file:", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tab tab;
        const QString chosen = QDir::current().absoluteFilePath(QStringLiteral("chosen cal.txt"));
        // The file needs valid content, as a chosen file is read before it is taken over. Two
        // points with rising frequencies are enough.
        tab.tools.writeFile(chosen, "20 -1.5\n20000 0.5\n");
        if (!c.earlierFile.isEmpty())
            tab.options.setMicCompensationFile(c.earlierFile);
        StandardFiltersPanel &panel = tab.build();

        answerChooser(panel, c.choose ? chosen : QString());
        QTest::mouseClick(panel.getChkMicCompensation(), Qt::LeftButton);

        // The click has returned, so the chooser is closed, but the panel still holds the dialog
        // and its settings can be checked.
        ASSERT_TRUE(panel.getFcMicComp());
        EXPECT_EQ(panel.getFcMicComp()->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(panel.getFcMicComp()->parent(), &panel);
        EXPECT_EQ(panel.getChkMicCompensation()->isChecked(), c.ticked);
        EXPECT_EQ(tab.options.isUseMicCompensationFile(), c.use);
        // The real path is known only once the Tab has set the working directory, so the table
        // holds a mark that is filled in here. QString(c.label) makes a copy because replace()
        // changes the string it is called on, and the case is const.
        EXPECT_EQ(panel.getLblMicCompensation()->text(), QString(c.label).replace("<chosen>", chosen));
        EXPECT_EQ(panel.getLblMicCompensation()->isEnabled(), c.labelEnabled);
        if (c.choose) {
            EXPECT_EQ(tab.options.getMicCompensationFilePath(), chosen);
        }
    }
}

TEST(StandardFiltersPanel, AChosenCalibrationFileIsReadAndABadOneKeepsTheEarlierChoice)
{
    // A vendor's file of 612 points from 10 Hz to 20 kHz, with its header.
    QByteArray vendor = "\"Sens Factor =-1.378dB, SERNO: 7012345\"\r\n";
    // The points are evenly spaced on a logarithmic scale: i = 0 gives 10 Hz and i = 611 gives 10
    // · 2000 = 20000 Hz. Each step is a factor of about 1.0125, so even the closest neighbours,
    // 10.000 and 10.125, still rise when written with three decimals.
    for (int i = 0; i < 612; ++i)
        vendor += QByteArray::number(10.0 * std::pow(2000.0, i / 611.0), 'f', 3) + "\t-0.5\r\n";
    struct Case {
        const char *name;
        QByteArray text;
        const char *status;
    };
    const Case cases[] = {
        {"vendor.txt", vendor, "Status: Calibration: 612 points, 10 Hz–20 kHz"},
        {"words.txt", "Frequency Level\nnone here\n",
         "Status: Calibration file words.txt holds no frequency and level pairs; the previous choice stays"},
        {"falling.txt", "1000 0\n20 -1\n",
         "Status: Calibration file falling.txt has frequencies that do not rise, on line 2 (20 Hz after 1 kHz); "
         "the previous choice stays"},
        {"single.txt", "* one point\n1000 0\n",
         "Status: Calibration file single.txt holds a single point; a curve needs two or more; the previous choice "
         "stays"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tab tab;
        const QString earlier = QStringLiteral("/mic/earlier.txt");
        // The earlier file is never created. The test needs only its path, to see whether that
        // path survives a refused choice.
        tab.options.setMicCompensationFile(earlier);
        const QString chosen = QDir::current().absoluteFilePath(QString::fromLatin1(c.name));
        tab.tools.writeFile(chosen, c.text);
        StandardFiltersPanel &panel = tab.build();

        answerChooser(panel, chosen);
        QTest::mouseClick(panel.getChkMicCompensation(), Qt::LeftButton);

        // toStdString() gives UTF-8, so the dash between the two frequencies compares equal to the
        // one in the literal.
        EXPECT_EQ(panel.getLblStatus()->text().toStdString(), c.status);
        const bool good = QString::fromLatin1(c.name) == "vendor.txt";
        EXPECT_EQ(tab.options.getMicCompensationFilePath(), good ? chosen : earlier);
        EXPECT_EQ(panel.getLblMicCompensation()->text(),
                  QStringLiteral("Mic compensation file: ") + (good ? chosen : earlier));
        // This holds for refused files too, as the earlier choice is still there to be used.
        EXPECT_TRUE(tab.options.isUseMicCompensationFile());
        EXPECT_TRUE(panel.getChkMicCompensation()->isChecked());
    }
}

TEST(StandardFiltersPanel, UntickingKeepsTheFile)
{
    Tab tab;
    tab.options.setUseMicCompensationFile(true);
    tab.options.setMicCompensationFile(QStringLiteral("/mic/cal.txt"));
    StandardFiltersPanel &panel = tab.build();

    // No answerChooser() is needed before this click: unticking opens no dialog, which the null
    // getFcMicComp() below confirms.
    QTest::mouseClick(panel.getChkMicCompensation(), Qt::LeftButton);

    EXPECT_FALSE(panel.getChkMicCompensation()->isChecked());
    EXPECT_FALSE(panel.getFcMicComp());
    EXPECT_FALSE(tab.options.isUseMicCompensationFile());
    EXPECT_EQ(tab.options.getMicCompensationFile(), "/mic/cal.txt");
    EXPECT_FALSE(panel.getLblMicCompensation()->isEnabled());
}

TEST(StandardFiltersPanel, CancelledCalibrationPutsNoOptionOnDrcLines)
{
    Tab tab({QStringLiteral("44100")});
    StandardFiltersPanel &panel = tab.build();
    tab.tickOnly({panel.getChkSoft()});
    // Cancelled with no earlier file, so calibration is off when the run starts.
    answerChooser(panel, QString());
    QTest::mouseClick(panel.getChkMicCompensation(), Qt::LeftButton);

    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab.finished(); }));
    // The command script written for the left channel is the evidence. Besides the missing option,
    // the DRC line must begin with the points file straight after the program name, so nothing
    // else was put in between.
    EXPECT_FALSE(readBytes(QStringLiteral("drcWrapperRunDRCLeftsoft_44100.bat")).contains("MCPointsFile"));
    EXPECT_TRUE(
        readBytes(QStringLiteral("drcWrapperRunDRCLeftsoft_44100.bat")).contains("\r\ndrc.exe --PSPointsFile="));
}

TEST(StandardFiltersPanel, PressRunsOnAWorkerAndTheTabStaysUsable)
{
    // Holding DRC keeps the run in flight for as long as the test needs, without relying on
    // timing.
    Tab tab({QStringLiteral("44100")}, {QStringLiteral("wait-for=<go>")});
    StandardFiltersPanel &panel = tab.build();
    tab.tickOnly({panel.getChkERB(), panel.getChkNormal()});
    QPushButton *button = panel.getBtnGenerateFilters();
    ASSERT_TRUE(button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    // The run is inside DRC for both channels of both types at once; the
    // window answers meanwhile.
    ASSERT_TRUE(waitUntil([&] { return tab.tools.calls().size() == 4; }));
    EXPECT_TRUE(panel.getLblStatus()->text().startsWith("Status: Generating "))
        << panel.getLblStatus()->text().toStdString();
    // Boxes are read when the run starts, and a change of rate during the
    // run leaves the button disabled.
    tab.tickOnly({panel.getChkERB(), panel.getChkStrong()});
    // Going to another rate and back makes the panel check the recordings of 44100 again. They
    // exist, so only the run in flight can keep the button disabled.
    tab.selectRate(QStringLiteral("48000"));
    tab.selectRate(QStringLiteral("44100"));
    EXPECT_FALSE(button->isEnabled());
    tab.tools.writeFile(goFile());

    ASSERT_TRUE(waitUntil([&] { return tab.finished(); }));
    // The status text and the button have a wait each, so the test doesn't depend on which of them
    // changes first.
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    EXPECT_EQ(panel.getLblStatus()->text(), "Status: Finished generating filters");
    // The channels run at the same time and log in no fixed order, so the list is sorted before it
    // is compared. NORMAL appears and STRONG doesn't, although the boxes were changed during the
    // run.
    QStringList calls = tab.tools.callSummary();
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"drc LeftSpeakerImpulseResponse44100.pcm erb44100.drc",
                                  "drc LeftSpeakerImpulseResponse44100.pcm normal44100.drc",
                                  "drc RightSpeakerImpulseResponse44100.pcm erb44100.drc",
                                  "drc RightSpeakerImpulseResponse44100.pcm normal44100.drc",
                                  "sox.exe Stereo44100ERB.wav.partial", "sox.exe Stereo44100NORMAL.wav.partial"}));
}

TEST(StandardFiltersPanel, RunEndingOnARateWithoutImpulsesLeavesTheButtonDisabled)
{
    Tab tab({QStringLiteral("44100")}, {QStringLiteral("wait-for=<go>")});
    StandardFiltersPanel &panel = tab.build();
    tab.tickOnly({panel.getChkSoft()});
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    // The run must be inside a tool before the rate changes, or the change might come before the
    // run has begun.
    ASSERT_TRUE(waitUntil([&] { return !tab.tools.calls().empty(); }));
    tab.selectRate(QStringLiteral("96000"));
    tab.tools.writeFile(goFile());

    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
    EXPECT_TRUE(tab.finished());
    // The end of a run must not simply enable the button: 96000 is selected now, and it has no
    // recordings.
    EXPECT_FALSE(panel.getBtnGenerateFilters()->isEnabled());
    tab.selectRate(QStringLiteral("44100"));
    EXPECT_TRUE(panel.getBtnGenerateFilters()->isEnabled());
}

TEST(StandardFiltersPanel, NothingTickedDisablesTheButtonAndSaysWhy)
{
    Tab tab({QStringLiteral("44100")});
    StandardFiltersPanel &panel = tab.build();
    ASSERT_TRUE(panel.getBtnGenerateFilters()->isEnabled());
    tab.tickOnly({});
    EXPECT_FALSE(panel.getBtnGenerateFilters()->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(), "Status: No filter type is ticked: tick at least one to generate");
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    // A click on a disabled button does nothing, so it tests the button only. The direct call goes
    // past the button and shows that runDRC() itself refuses to start without a type.
    panel.runDRC();
    EXPECT_FALSE(panel.isRunInFlight());
    // The points file would be written at the start of a run, so its absence shows that nothing
    // was begun.
    EXPECT_FALSE(QFileInfo::exists(tab.tools.drcFolder() + QStringLiteral("/QuilletCustomizedPoints.txt")));
    EXPECT_TRUE(tab.tools.calls().empty());
    // One box is enough; the reason goes with it.
    panel.getChkNormal()->setChecked(true);
    EXPECT_TRUE(panel.getBtnGenerateFilters()->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(), "Status:");
    // Missing recordings are said first: they are the bigger step.
    tab.tickOnly({});
    tab.selectRate(QStringLiteral("48000"));
    EXPECT_EQ(panel.getLblStatus()->text(),
              "Status: No recordings at 48000: record both speakers on the Record Sweep tab first");
}

TEST(StandardFiltersPanel, ClosingTheTabDuringARunStartsNoFurtherTool)
{
    Tab tab({QStringLiteral("44100")}, {QStringLiteral("wait-for=<go>")});
    StandardFiltersPanel &panel = tab.build();
    tab.tickOnly({panel.getChkERB(), panel.getChkMinimal()});
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    // All four DRC calls must be waiting first, so that any later call in the log can only be a
    // new tool.
    ASSERT_TRUE(waitUntil([&] { return tab.tools.calls().size() == 4; }));

    // The tab closes while all four channels are inside DRC; they end soon
    // after, and no SoX starts for the pairs they leave.
    std::thread release([&] {
        // The go file has to come from another thread, as this one is busy closing the tab. The
        // pause lets the closing begin before DRC can end; if DRC ended first, a SoX call would be
        // the normal next step and the test would fail for no reason.
        QThread::msleep(300);
        tab.tools.writeFile(goFile());
    });
    // This destroys the panel, so the reference taken from build() must not be used from here on.
    tab.panel.reset();
    // A std::thread has to be joined before it goes out of scope, and the checks below should
    // follow the release, not race it.
    release.join();

    EXPECT_EQ(tab.tools.calls().size(), 4u);
    EXPECT_FALSE(QFileInfo::exists(tab.tools.outputFolder() + QStringLiteral("/Stereo44100ERB.wav")));
}

TEST(StandardFiltersPanel, ARateWithoutRecordingsSaysWhyInsteadOfTheLastRunsWords)
{
    Tab tab({QStringLiteral("44100")});
    StandardFiltersPanel &panel = tab.build();
    tab.tickOnly({panel.getChkSoft()});
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
    // A plain success text must be there first, or the test could not show that the change of rate
    // replaces it.
    ASSERT_EQ(panel.getLblStatus()->text(), "Status: Finished generating filters");

    tab.selectRate(QStringLiteral("48000"));
    EXPECT_FALSE(panel.getBtnGenerateFilters()->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(),
              "Status: No recordings at 48000: record both speakers on the Record Sweep tab first");
    // Back on a recorded rate the reason goes, and so does the stale result.
    tab.selectRate(QStringLiteral("44100"));
    // The status becomes empty instead of returning to the finished message, which belonged to the
    // earlier run.
    EXPECT_TRUE(panel.getBtnGenerateFilters()->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(), "Status:");
}

TEST(StandardFiltersPanel, ProgressAndCancelFollowTheRun)
{
    Tab tab({QStringLiteral("44100")}, {QStringLiteral("wait-for=<go>")});
    StandardFiltersPanel &panel = tab.build();
    RunProgress *progress = panel.getRunProgress();
    tab.tickOnly({panel.getChkERB(), panel.getChkMinimal()});
    EXPECT_FALSE(progress->getBtnCancel()->isEnabled());

    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !tab.tools.calls().empty(); }));
    EXPECT_TRUE(progress->getBtnCancel()->isEnabled());
    // What the run reports from its worker reaches the bar and the times.
    std::thread([&panel] { panel.runListener().setProgress(1, 4); }).join();
    ASSERT_TRUE(waitUntil([&] { return progress->getPrgChannelRuns()->value() == 1; }));
    EXPECT_EQ(progress->getPrgChannelRuns()->maximum(), 4);
    EXPECT_TRUE(progress->getLblRunTimes()->text().contains(" left"))
        << progress->getLblRunTimes()->text().toStdString();

    tab.tools.writeFile(goFile());
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
    EXPECT_FALSE(progress->getBtnCancel()->isEnabled());
    EXPECT_TRUE(panel.getBtnGenerateFilters()->isEnabled());
    // The run's own reports filled the bar: both channels of both types.
    EXPECT_EQ(progress->getPrgChannelRuns()->value(), 4);
    EXPECT_EQ(progress->getPrgChannelRuns()->maximum(), 4);
}

TEST(StandardFiltersPanel, TheBoxesTickedAtThePressDecideTheRun)
{
    Tab tab({QStringLiteral("44100")});
    StandardFiltersPanel &panel = tab.build();
    tab.tickOnly({panel.getChkSoft()});
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    // Before the GUI thread could answer any question of the worker.
    tab.tickOnly({panel.getChkNormal()});
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));

    QStringList calls = tab.tools.callSummary();
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"drc LeftSpeakerImpulseResponse44100.pcm soft44100.drc",
                                  "drc RightSpeakerImpulseResponse44100.pcm soft44100.drc",
                                  "sox.exe Stereo44100SOFT.wav.partial"}));
    // The next run reads the boxes afresh.
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
    // The log keeps the calls of the first run too, so the new one is looked for in the list
    // instead of comparing the whole list.
    EXPECT_TRUE(tab.tools.callSummary().contains("sox.exe Stereo44100NORMAL.wav.partial"));
}

TEST(StandardFiltersPanel, CancelStopsTheToolsKeepsTheOlderFilterAndSaysWhatFinished)
{
    Tab tab({QStringLiteral("44100")});
    StandardFiltersPanel &panel = tab.build();
    tab.tickOnly({panel.getChkSoft()});
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
    const QString soft = tab.tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.wav");
    // The bytes of a finished filter are kept, to show later that the cancelled run didn't touch
    // it.
    const QByteArray older = readBytes(soft);
    ASSERT_GT(older.size(), 44);

    // The second run stops with every channel inside DRC, which would wait
    // a minute for a file that never comes.
    tab.tools.setConfig({QStringLiteral("wait-for=") + goFile()});
    tab.tickOnly({panel.getChkSoft(), panel.getChkNormal()});
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    // The log already has three calls from the first run, two of DRC and one of SoX. The second
    // run adds four, for soft and normal with two channels each.
    ASSERT_TRUE(waitUntil([&] { return tab.tools.calls().size() == 3 + 4; }));
    QTest::mouseClick(panel.getRunProgress()->getBtnCancel(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));

    // The file was never created, so the tools ended because of the cancel and not because their
    // wait was over.
    EXPECT_FALSE(QFileInfo::exists(goFile()));
    EXPECT_EQ(panel.getLblStatus()->text(), "Status: Cancelled; finished: none");
    EXPECT_EQ(tab.tools.calls().size(), 7u) << "no SoX after a cancel";
    EXPECT_EQ(readBytes(soft), older);
    EXPECT_FALSE(QFileInfo::exists(tab.tools.outputFolder() + QStringLiteral("/Stereo44100NORMAL.wav")));
    // SoX writes to a .partial name first, and none of these may be left behind.
    EXPECT_EQ(tab.tools.partialFiles(), QStringList());
    EXPECT_FALSE(panel.getRunProgress()->getBtnCancel()->isEnabled());
    // All four channel runs were stopped inside DRC, so none of them counts as done.
    EXPECT_EQ(panel.getRunProgress()->getPrgChannelRuns()->text(), "Cancelled after 0 of 4 channel runs");
    EXPECT_TRUE(panel.getBtnGenerateFilters()->isEnabled());
}

// What the tools leave on a bad day reaches the status line in plain words,
// and the older filter stays as it was.
TEST(StandardFiltersPanel, AToolsBadDayIsNamedOnTheStatusLineAndTheOlderFilterStays)
{
    // One fault of the fake tools, as a config line, and the reason the status line must give for
    // it. The faults cover both SoX and DRC, each with a missing, an empty and a cut-off result.
    // For DRC the reason also names the log to look in, which differs by channel.
    struct Case {
        const char *config;
        const char *reason;
    };
    const Case cases[] = {
        {"sox-writes=none", "SoX wrote no file"},
        {"sox-writes=empty", "SoX wrote an empty file"},
        {"sox-writes=cut", "SoX wrote a cut-off file"},
        {"empty-output-for=LeftSpeaker", "DRC wrote an empty left channel (see drcOutputLeft44100soft.txt)"},
        {"cut-output-for=RightSpeaker",
         "DRC wrote a cut-off right channel (32768 of 65536 samples) (see drcOutputRight44100soft.txt)"},
        {"skip-output-for=LeftSpeaker", "DRC wrote no left channel (see drcOutputLeft44100soft.txt)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        Tab tab({QStringLiteral("44100")});
        StandardFiltersPanel &panel = tab.build();
        tab.tickOnly({panel.getChkSoft()});
        // The first run has no fault set and makes the older filter that the second run must leave
        // alone.
        QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
        const QString soft = tab.tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.wav");
        const QByteArray older = readBytes(soft);
        ASSERT_GT(older.size(), 44);

        // The new config applies to the next press, as the fake tools are the same programs in
        // both runs.
        tab.tools.setConfig({QString::fromUtf8(c.config)});
        QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
        // The run still counts as finished. The failed filter is named after it by type and rate,
        // followed by the reason.
        EXPECT_EQ(panel.getLblStatus()->text(),
                  QStringLiteral("Status: Finished generating filters; failed: soft 44100: ") + c.reason);
        EXPECT_EQ(readBytes(soft), older);
        EXPECT_EQ(tab.tools.partialFiles(), QStringList());
        EXPECT_TRUE(panel.getBtnGenerateFilters()->isEnabled());
    }
}

// After a run the tab offers the filters that run made, and only those: an
// older filter of a type the run did not finish is not offered as new.
TEST(StandardFiltersPanel, UseThisFilterOffersWhatTheLastRunMade)
{
    Tab tab({QStringLiteral("44100")});
    StandardFiltersPanel &panel = tab.build();
    // isVisible() is true only if the parents are shown as well, so without this the checks on the
    // action would fail whatever the panel did.
    panel.show();
    UseFilterAction *action = panel.getUseFilterAction();
    EXPECT_FALSE(action->isVisible());
    tab.tickOnly({panel.getChkSoft()});
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
    ASSERT_TRUE(action->isVisible());
    ASSERT_EQ(action->getCboFilter()->count(), 1);
    EXPECT_EQ(action->getCboFilter()->itemText(0), QStringLiteral("Stereo44100SOFT.wav"));
    // The run's record now names the filter's headroom too.
    const QByteArray record = readBytes(tab.tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.txt"));
    EXPECT_TRUE(record.contains("\nRecommended preamp: ")) << record.toStdString();
    EXPECT_TRUE(record.contains("\nTarget points:\n")) << record.toStdString();
    EXPECT_EQ(panel.getLblStatus()->text(), QStringLiteral("Status: Finished generating filters"));

    // The set-ups go to a home of the test's own.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is changed only around the click, because the set-ups are written while the click is
    // handled. It is put back before the checks, so a failed ASSERT can't leave the changed value
    // for later tests.
    qputenv("HOME", home.path().toUtf8());
    QTest::mouseClick(action->getBtnUseFilter(), Qt::LeftButton);
    qputenv("HOME", oldHome);
    ASSERT_NE(action->window(), nullptr);
    EXPECT_TRUE(action->window()->isVisible());
    EXPECT_TRUE(action->window()->getLblFilter()->text().startsWith(QStringLiteral("Stereo44100SOFT.wav")));

    // The next run fails for soft, while the file of the first run stays in the output folder.
    tab.tools.setConfig({QStringLiteral("skip-output-for=LeftSpeaker")});
    // The pause is longer than one second, so the times differ even where they are compared in
    // whole seconds.
    QTest::qWait(1100); // the older filter's time now lies before the next press
    QTest::mouseClick(panel.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }));
    // The older Stereo44100SOFT.wav alone is not enough to keep the action visible, since the last
    // run made nothing.
    EXPECT_FALSE(action->isVisible());
}
