/*
 * Tests the Record Sweep tab against a scripted recorder in a temporary tool folder, so that
 * device lists, progress, failures and sound files can be chosen by each test. The usual path is
 * setReport() and a click to list devices, clicks on rows to choose them, setConsole() to script
 * what a run prints, then a click on Record or Check Levels and a wait until the panel is idle.
 * Results are read from the labels, the status line, the files in the sample folder and the log of
 * recorder calls. The log also holds the device listing, so many tests skip its first entry.
 * Scripts may stop at an "@await" line until the test sends the matching cue, which holds a run at
 * a known point.
 */
#include "screens/RecordSweepPanel.h"

#include "ScopedWorkingDirectory.h"
#include "StandInToolFolder.h"
#include "settings/Options.h"

#include "QtPrinting.h"
#include "screens/FilterVerification.h"
#include "screens/ImpulsePlot.h"
#include "screens/LevelMeter.h"
#include "screens/RecordingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QListView>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// Failure messages name the texts the tab showed.
std::ostream &operator<<(std::ostream &out, const QString &text)
{
    // Stands in the global namespace, where QString itself lives, so that gtest's templates find
    // it by argument-dependent lookup.
    return out << text.toStdString();
}

namespace {

// Builds one device's block of the recorder's report; blocks are joined with + to list several.
// The channel counts decide the lists: outputs put a device in the playback list, inputs in the
// recording list, so device(0, "Duplex", 2, 2, "44100") appears in both. Names must hold no %3, %4
// or %5, which the later arg() calls would replace.
QByteArray device(int number, const char *name, int outputs, int inputs, const char *rates)
{
    return QStringLiteral("Device: #%1#\n  Name = %2\n  Probe status = Successful\n  Output channels = %3\n"
                          "  Input channels = %4\nSupported sample rates = %5\n\n")
        .arg(number)
        .arg(QString::fromLatin1(name))
        .arg(outputs)
        .arg(inputs)
        .arg(QString::fromLatin1(rates))
        .toUtf8();
}

QStringList itemsOf(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// Row texts in the model's order, which the tests also use to find the row to click. Rows are not
// device numbers.
QStringList rowsOf(QListView *list)
{
    QStringList rows;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        rows.append(list->model()->index(i, 0).data().toString());
    return rows;
}

QColor colourOf(QLabel *label)
{
    // WindowText is the palette role in which a label draws its text.
    return label->palette().color(QPalette::WindowText);
}

// Holds one shown panel on the scripted tool folder. The panel is built before the constructor
// body sets the root and driver, and some tests change the driver later, so the panel has to look
// at options when it starts a tool.
class RecordSweepPanelTest : public testing::Test {
protected:
    RecordSweepPanelTest()
    {
        options.setRoomCorrectionRoot(tools.path());
        options.setDriverType(InterfaceDriverType::DIRECT_SOUND);
        panel.show();
    }

    void discover(const QByteArray &report)
    {
        // The report must be in place before the click, because the recorder reads it when it
        // runs.
        tools.setReport(report);
        QTest::mouseClick(panel.getBtnInterfaces(), Qt::LeftButton);
        waitUntilIdle();
    }

    // Returns once both speakers' runs are over. Tests that look at the tab during a recording
    // click the button themselves and wait later.
    void record()
    {
        QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
        waitUntilIdle();
    }

    void waitUntilIdle()
    {
        // qWaitFor() runs the event loop, without which the panel would not learn that its process
        // ended.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !panel.isBusy(); }, 60 * 1000)) << "the recorder never ended";
    }

    // One duplex device at 44100, chosen in both lists.
    void chooseDuplex()
    {
        // Leaves the left speaker on output 1, the right on output 2, and input 1, all on device
        // 0.
        discover(device(0, "Duplex", 2, 2, "44100"));
        clickRow(panel.getLstInterfaces(), 0);
        clickRow(panel.getLstRecordingInterfaces(), 0);
        ASSERT_TRUE(panel.getBtnRecord()->isEnabled());
    }

    QString samplePath(const char *name) const { return tools.sampleFolder() + QLatin1Char('/') + QLatin1String(name); }

    void writeSample(const char *name, const QByteArray &bytes) const
    {
        QFile file(samplePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readSample(const char *name) const
    {
        QFile file(samplePath(name));
        // The placeholder shows up in a failed comparison and cannot be mistaken for an empty
        // recording.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QString status() { return panel.getLblStatus()->text(); }

    static void clickRow(QListView *list, int row)
    {
        // A row outside the model has an invalid rectangle, so a wrong row fails here instead of
        // clicking on empty space.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        ASSERT_TRUE(rect.isValid()) << "row " << row;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The order matters: the panel uses options to the end and is destroyed first, and the working
    // directory goes last.
    ScopedWorkingDirectory cwd;
    StandInToolFolder tools;
    Options options;
    RecordSweepPanel panel{options};
};

} // namespace

TEST_F(RecordSweepPanelTest, StartsEmptyWithRecordingDisabled)
{
    EXPECT_EQ(panel.getBtnInterfaces()->text(), "Get Sound Interfaces");
    EXPECT_EQ(panel.getBtnRecord()->text(), "Record Sweep");
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());
    EXPECT_FALSE(panel.getBtnCheckLevels()->isEnabled()) << "it plays on the chosen channels";
    EXPECT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak:");
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel peak:");
    EXPECT_EQ(panel.getLstInterfaces()->model()->rowCount(), 0);
    EXPECT_EQ(panel.getLstRecordingInterfaces()->model()->rowCount(), 0);
    for (QComboBox *box : {panel.getCboLeftOutputChannel(), panel.getCboRightOutputChannel(),
                           panel.getCboInputChannel(), panel.getCboSamplingRate()})
        EXPECT_EQ(box->count(), 0);
    // The getter must hand out the same box at each call, not build a new one.
    EXPECT_EQ(panel.getCboSamplingRate(), panel.getCboSamplingRate());
    EXPECT_EQ(panel.getCboSamplingRate()->parentWidget()->window(), &panel) << "laid out inside the tab";
}

TEST_F(RecordSweepPanelTest, OutputChannelsOfThePlaybackDevice)
{
    struct Case {
        int outputs;
        QStringList items;
        QString left;
        QString right;
    };
    // The right speaker defaults to the second output, and falls back to the first on a device
    // that has just one. Going from 8 outputs to 1 on the same panel also shows that the boxes
    // drop the channels of the device before.
    const Case cases[] = {
        {8, {"1", "2", "3", "4", "5", "6", "7", "8"}, "1", "2"},
        {2, {"1", "2"}, "1", "2"},
        {1, {"1"}, "1", "1"},
    };
    for (const Case &c : cases) {
        discover(device(0, "Speakers", c.outputs, 0, "44100"));
        clickRow(panel.getLstInterfaces(), 0);
        EXPECT_EQ(itemsOf(panel.getCboLeftOutputChannel()), c.items) << c.outputs;
        EXPECT_EQ(itemsOf(panel.getCboRightOutputChannel()), c.items) << c.outputs;
        EXPECT_EQ(panel.getCboLeftOutputChannel()->currentText(), c.left) << c.outputs;
        EXPECT_EQ(panel.getCboRightOutputChannel()->currentText(), c.right) << c.outputs;
        EXPECT_EQ(panel.getCboRightOutputChannel()->currentData().toInt(), c.right.toInt()) << "holds integers";
    }
}

TEST_F(RecordSweepPanelTest, RateBoxOffersTheRatesBothDevicesShare)
{
    // Rows and numbers part ways here: Headphones is device 2 but row 1 of the playback list, and
    // Line In is device 3 but row 1 of the recording list.
    discover(device(0, "Speakers", 2, 0, "44100 48000 96000") + device(1, "Mic", 0, 1, "44100 96000") +
             device(2, "Headphones", 2, 0, "96000 88200") + device(3, "Line In", 0, 2, "48000"));
    ASSERT_EQ(rowsOf(panel.getLstInterfaces()), (QStringList{"Speakers", "Headphones"}));
    ASSERT_EQ(rowsOf(panel.getLstRecordingInterfaces()), (QStringList{"Mic", "Line In"}));

    clickRow(panel.getLstInterfaces(), 0);
    EXPECT_EQ(itemsOf(panel.getCboSamplingRate()), (QStringList{"44100", "48000", "96000"})) << "one device chosen";
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());

    clickRow(panel.getLstRecordingInterfaces(), 0);
    // Speakers offer 44100, 48000 and 96000, Mic offers 44100 and 96000, so 48000 drops out. The
    // order of the rates is kept.
    EXPECT_EQ(itemsOf(panel.getCboSamplingRate()), (QStringList{"44100", "96000"}));
    EXPECT_EQ(panel.getCboSamplingRate()->currentText(), "44100");
    EXPECT_EQ(itemsOf(panel.getCboInputChannel()), QStringList{"1"});
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled());

    clickRow(panel.getLstInterfaces(), 1);
    // Headphones offer 96000 and 88200, of which Mic has only 96000. Recording stays possible
    // because one shared rate is left.
    EXPECT_EQ(itemsOf(panel.getCboSamplingRate()), QStringList{"96000"}) << "a new playback device refreshes at once";
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled());

    clickRow(panel.getLstRecordingInterfaces(), 1);
    // Headphones and Line In (48000) share nothing, so the box empties and recording is off
    // although both devices are chosen.
    EXPECT_TRUE(itemsOf(panel.getCboSamplingRate()).isEmpty()) << "no common rate";
    EXPECT_EQ(itemsOf(panel.getCboInputChannel()), (QStringList{"1", "2"}));
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());
}

TEST_F(RecordSweepPanelTest, RecordingNeedsAllSixChoices)
{
    // Each entry takes away one of the six choices. The loop below starts from a complete choice
    // every time, so a disabled button can be blamed on that one entry.
    const std::pair<const char *, std::function<void(RecordSweepPanel &)>> unset[] = {
        {"playback list", [](RecordSweepPanel &p) { p.getLstInterfaces()->clearSelection(); }},
        {"recording list", [](RecordSweepPanel &p) { p.getLstRecordingInterfaces()->clearSelection(); }},
        {"left box", [](RecordSweepPanel &p) { p.getCboLeftOutputChannel()->setCurrentIndex(-1); }},
        {"right box", [](RecordSweepPanel &p) { p.getCboRightOutputChannel()->setCurrentIndex(-1); }},
        {"input box",
         [](RecordSweepPanel &p) {
             p.getCboInputChannel()->setCurrentIndex(-1);
             p.enableDisableRecordButton(); // the input box has no handler of its own
         }},
        {"rate box", [](RecordSweepPanel &p) { p.getCboSamplingRate()->setCurrentIndex(-1); }},
    };
    for (const auto &[what, clear] : unset) {
        // Lists the devices again to undo what the previous entry cleared; the clicks then refill
        // the channel and rate boxes.
        discover(device(0, "Duplex", 2, 2, "44100"));
        clickRow(panel.getLstInterfaces(), 0);
        clickRow(panel.getLstRecordingInterfaces(), 0);
        ASSERT_TRUE(panel.getBtnRecord()->isEnabled()) << what;
        clear(panel);
        EXPECT_FALSE(panel.getBtnRecord()->isEnabled()) << what;
        EXPECT_FALSE(panel.getBtnCheckLevels()->isEnabled()) << what;
    }
}

TEST_F(RecordSweepPanelTest, DiscoveringAgainReplacesBothListsAndClearsTheChoice)
{
    discover(device(0, "Speakers", 8, 0, "44100 48000") + device(1, "Mic", 0, 1, "48000"));
    clickRow(panel.getLstInterfaces(), 0);
    clickRow(panel.getLstRecordingInterfaces(), 0);
    ASSERT_TRUE(panel.getBtnRecord()->isEnabled());

    discover(device(4, "USB Out", 2, 0, "44100") + device(5, "USB In", 0, 2, "44100") +
             device(6, "Duplex", 2, 2, "44100"));
    EXPECT_EQ(rowsOf(panel.getLstInterfaces()), (QStringList{"USB Out", "Duplex"}));
    EXPECT_EQ(rowsOf(panel.getLstRecordingInterfaces()), (QStringList{"USB In", "Duplex"}));
    EXPECT_TRUE(panel.getLstInterfaces()->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(panel.getLstRecordingInterfaces()->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());
    // Listing clears the selection but does not refill the boxes, so they still show the 8
    // channels and the single shared rate of the old pair. Recording is off because no rows are
    // selected, not because the boxes are empty.
    EXPECT_EQ(panel.getCboLeftOutputChannel()->count(), 8) << "the boxes keep the previous choice";
    EXPECT_EQ(itemsOf(panel.getCboSamplingRate()), QStringList{"48000"});

    // A report with an error and no devices must also empty the lists, or rows of devices that are
    // no longer reported could be chosen.
    discover("Error: no sound system\n");
    EXPECT_EQ(panel.getLstInterfaces()->model()->rowCount(), 0);
    EXPECT_EQ(panel.getLstRecordingInterfaces()->model()->rowCount(), 0);
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());
}

TEST_F(RecordSweepPanelTest, RecordingLeavesBothImpulseFilesAndShowsThePeaks)
{
    // Chosen after the panel was built, and the calls below must still name rec_impAsio.exe.
    options.setDriverType(InterfaceDriverType::ASIO);
    // Mic's two numbers have to be taken as the ends of a range: 44100 and 96000 both lie between
    // 100 and 200000, and both are used below. Read as a list they would share nothing with
    // Speakers.
    discover(device(3, "Speakers", 8, 0, "44100 96000") + device(5, "Mic", 0, 2, "100 200000"));
    clickRow(panel.getLstInterfaces(), 0);
    clickRow(panel.getLstRecordingInterfaces(), 0);
    panel.getCboLeftOutputChannel()->setCurrentIndex(4);
    panel.getCboRightOutputChannel()->setCurrentIndex(5);
    panel.getCboInputChannel()->setCurrentIndex(1);
    // Scripts are kept by the name of the output file, so this one affects the right speaker at
    // 44100 and leaves the left run on its default output.
    tools.setConsole("RightSpeakerImpulseResponse44100.pcm",
                     "Peak Mic level ( -0.00 dB)\nWarning: Probable clipping occurred on microphone input\n");
    ASSERT_TRUE(panel.getBtnRecord()->isEnabled());
    record();

    // The first call is the device listing. In the others a channel is written as index:device, so
    // 4:3 is the box entry at index 4 on device 3, and 1:5 the second input of device 5. The index
    // is one less than the channel number shown.
    EXPECT_EQ(tools.calls().mid(1),
              (QStringList{"rec_impAsio.exe LeftSpeakerImpulseResponse44100.pcm 44100 20 21000 45 4:3 1:5",
                           "rec_impAsio.exe RightSpeakerImpulseResponse44100.pcm 44100 20 21000 45 5:3 1:5"}));
    const QDir sample(tools.sampleFolder());
    EXPECT_TRUE(sample.exists("LeftSpeakerImpulseResponse44100.pcm"));
    EXPECT_FALSE(sample.exists("RightSpeakerImpulseResponse44100.pcm")) << "a clipped recording is not kept";
    EXPECT_FALSE(QDir(tools.recorderFolder()).exists("LeftSpeakerImpulseResponse44100.pcm")) << "moved, not copied";
    EXPECT_TRUE(QFile::exists(cwd.filePath("drcWrapperRecordSweep.bat")));
    EXPECT_TRUE(QFile::exists(cwd.filePath("recordSweepOutput.txt")));
    EXPECT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak: -6.02 db");
    // Green marks a good peak. Further down -25.5 dB gets orange, and a clipped input red.
    EXPECT_EQ(colourOf(panel.getLblLeftChannelPeak()), QColor(0, 124, 0));
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel clip: lower input level");
    EXPECT_EQ(colourOf(panel.getLblRightChannelPeak()), QColor(255, 0, 0));
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled()) << "the same choice can be recorded again";

    // Another rate keeps the first recording; a recording without a peak line
    // leaves its label reset, in its previous colour.
    panel.getCboSamplingRate()->setCurrentIndex(1);
    tools.setConsole("LeftSpeakerImpulseResponse96000.pcm", "Peak Mic level ( -25.5 dB)\n");
    tools.setConsole("RightSpeakerImpulseResponse96000.pcm", "Error: stream stopped\n");
    record();
    EXPECT_TRUE(sample.exists("LeftSpeakerImpulseResponse96000.pcm"));
    EXPECT_FALSE(sample.exists("RightSpeakerImpulseResponse96000.pcm")) << "a failed run's file is not kept";
    EXPECT_TRUE(sample.exists("LeftSpeakerImpulseResponse44100.pcm"));
    EXPECT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak: -25.5 db");
    EXPECT_EQ(colourOf(panel.getLblLeftChannelPeak()), QColor(255, 140, 0));
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel peak:");
    // Still red from the clipped run: a run without a peak line resets the text but does not touch
    // the colour.
    EXPECT_EQ(colourOf(panel.getLblRightChannelPeak()), QColor(255, 0, 0));
}

TEST_F(RecordSweepPanelTest, RecordingWithoutAnyOutputKeepsTheResetTexts)
{
    discover(device(0, "Duplex", 2, 2, "44100"));
    clickRow(panel.getLstInterfaces(), 0);
    clickRow(panel.getLstRecordingInterfaces(), 0);
    record();
    // Shows that a real peak was displayed first, so the plain texts below prove a reset and not a
    // label that was never filled.
    ASSERT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak: -6.02 db");

    // The recorder is gone: the script still runs, but no peak line comes back.
    QFile::remove(QDir(tools.recorderFolder()).filePath("rec_impDS.exe"));
    record();
    EXPECT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak:");
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel peak:");
    EXPECT_TRUE(panel.getLblStatus()->text().startsWith("Status: Not recorded: rec_impDS.exe was not found in "))
        << panel.getLblStatus()->text();
    EXPECT_TRUE(QFile::exists(tools.sampleFolder() + "/LeftSpeakerImpulseResponse44100.pcm"))
        << "the earlier recording stays";
}

TEST_F(RecordSweepPanelTest, TheDialogFollowsTheRecordersProgressWhileTheTabStartsNoOtherTool)
{
    chooseDuplex();
    // The run halts at 40 % until the cue "left-go", which gives the test time to look at the
    // dialog. The right speaker's script does the same at 70 %.
    tools.setConsole("LeftSpeakerImpulseResponse44100.pcm",
                     "Recording   0%\nRecording  40%\n@await left-go\nRecording 100%\nPeak Mic level ( -6.02 dB)\n");
    tools.setConsole("RightSpeakerImpulseResponse44100.pcm",
                     "Recording  70%\n@await right-go\nPeak Mic level ( -7.00 dB)\n");
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
    RecordingDialog *dialog = panel.getRecordingDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The panel has to lock its own buttons, because a dialog that is not modal does not block the
    // tab behind it.
    EXPECT_FALSE(dialog->isModal()) << "the other tabs stay usable";
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());
    EXPECT_FALSE(panel.getBtnInterfaces()->isEnabled());
    EXPECT_FALSE(panel.getBtnImport()->isEnabled()) << "an import would write the files being recorded";

    const std::pair<const char *, int> steps[] = {{"left", 40}, {"right", 70}};
    for (const auto &[speaker, percent] : steps) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->getPrgSweep()->value() == percent; }, 30 * 1000))
            << speaker << " " << dialog->getPrgSweep()->value();
        EXPECT_EQ(dialog->getLblSpeaker()->text(), QStringLiteral("Measuring the %1 speaker").arg(speaker));
        EXPECT_TRUE(dialog->getLblTime()->text().endsWith(" s of about 98 s")) << dialog->getLblTime()->text();
        // Choosing another device meanwhile enables nothing that would start a tool.
        clickRow(panel.getLstInterfaces(), 0);
        // Choosing a row normally works out again whether Record is allowed, and that must not win
        // over a recording in progress.
        EXPECT_FALSE(panel.getBtnRecord()->isEnabled());
        // Lets the halted run finish. The checks above have to come first, since the dialog moves
        // on from here.
        tools.cue(QStringLiteral("%1-go").arg(speaker));
    }
    waitUntilIdle();
    // The panel may be idle a little before the dialog is gone, hence a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.getRecordingDialog() == nullptr; }, 5000)) << "closed at the end";
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled());
    EXPECT_TRUE(panel.getBtnInterfaces()->isEnabled());
    EXPECT_TRUE(panel.getBtnImport()->isEnabled());
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel peak: -7.00 db");
    EXPECT_EQ(status(), "Status: Left speaker recorded. Right speaker recorded (44100 Hz)");
}

TEST_F(RecordSweepPanelTest, CancelStopsTheRecorderAndItsScriptAndKeepsTheEarlierRecordings)
{
    chooseDuplex();
    writeSample("LeftSpeakerImpulseResponse44100.pcm", "earlier left");
    writeSample("RightSpeakerImpulseResponse44100.pcm", "earlier right");
    // The left speaker is recorded and moved in; the right one is cancelled mid-sweep.
    tools.setConsole("RightSpeakerImpulseResponse44100.pcm", "Recording  10%\n@await never\n");
    QSignalSpy changed(&panel, &RecordSweepPanel::recordingsChanged);
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
    RecordingDialog *dialog = panel.getRecordingDialog();
    ASSERT_NE(dialog, nullptr);
    // Waiting for 10 % proves that the left run is over and the right one is under way, since only
    // the right script prints that value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->getPrgSweep()->value() == 10; }, 30 * 1000));
    ASSERT_EQ(dialog->getLblSpeaker()->text(), "Measuring the right speaker");

    QTest::mouseClick(dialog->getBtnCancel(), Qt::LeftButton);
    waitUntilIdle();
    EXPECT_EQ(status(), "Status: Recording cancelled; the earlier recordings are kept");
    EXPECT_EQ(readSample("LeftSpeakerImpulseResponse44100.pcm"), "earlier left") << "put back though it was moved in";
    EXPECT_EQ(readSample("RightSpeakerImpulseResponse44100.pcm"), "earlier right");
    // The earlier file is set aside under this name while a new one takes its place. After the
    // cancel it must be back under its own name, with nothing left behind.
    EXPECT_FALSE(QFile::exists(samplePath("LeftSpeakerImpulseResponse44100.pcm.previous")));
    // The three calls are the device listing, the left run and the right run.
    EXPECT_EQ(tools.calls().size(), 3) << "the script ran nothing after the stopped recorder";
    EXPECT_FALSE(QDir(tools.recorderFolder()).exists("RightSpeakerImpulseResponse44100.pcm"));
    // The left file was replaced and put back in the meantime, so listeners are told once even
    // though the contents end as they began.
    EXPECT_EQ(changed.count(), 1) << "the filter tabs look again";
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled());
}

TEST_F(RecordSweepPanelTest, DiscoveryFailuresReachTheStatusLine)
{
    struct Case {
        const char *what;
        InterfaceDriverType driver;
        QByteArray report; // empty: the recorder is missing
        QString status;
    };
    // The recorder's own words must reach the user whole; the status swaps the "Error: " in front
    // for the recorder's name.
    const QString jack = "The ASIO build uses PortAudio's JACK host API here, which is not available "
                         "(is a JACK server running?)";
    // The case with no report stays last, because it deletes the recorder and the cases before it
    // need that file.
    const Case cases[] = {
        {"host API missing", InterfaceDriverType::ASIO, "Error: " + jack.toUtf8() + "\n",
         "Status: rec_impAsio.exe: " + jack},
        {"no devices", InterfaceDriverType::DIRECT_SOUND, "Host API: ALSA\n\nNo sound devices found\n",
         "Status: rec_impDS.exe found no sound devices"},
        {"no recording device", InterfaceDriverType::DIRECT_SOUND, device(0, "Speakers", 2, 0, "44100"),
         "Status: rec_impDS.exe found no recording device"},
        {"devices", InterfaceDriverType::DIRECT_SOUND, device(0, "Duplex", 2, 2, "44100"),
         "Status: 1 playback and 1 recording devices found"},
        {"recorder not found",
         InterfaceDriverType::DIRECT_SOUND,
         {},
         "Status: rec_impDS.exe was not found in " + QDir::toNativeSeparators(tools.path() + "/Rec_imp.win32")},
    };
    for (const Case &c : cases) {
        options.setDriverType(c.driver);
        if (c.report.isEmpty())
            QFile::remove(QDir(tools.recorderFolder()).filePath("rec_impDS.exe"));
        discover(c.report);
        EXPECT_EQ(status(), c.status) << c.what;
    }
    EXPECT_EQ(panel.getCboInputChannel()->count(), 0) << "no stale channels beside empty lists";
}

TEST_F(RecordSweepPanelTest, RecordingFailuresReachTheStatusLine)
{
    const QString underrun = "The sound stream stopped before the sweep was recorded (the host underran; at a rate "
                             "other than the device's own, try a device or sink running at that rate)";
    // Both runs leave no file. The first is reported with the recorder's reason alone; the second,
    // an underrun that ends with code 1, is explained as a device that cannot keep the rate, with
    // the original words in brackets.
    const std::pair<QByteArray, QString> cases[] = {
        {"Measurement failed: the sound stream dropped input\n@nofile\n",
         "Left speaker not kept, the recording failed: the sound stream dropped input"},
        {"Error: " + underrun.toUtf8() + "\n@nofile\n@exit 1\n",
         "Left speaker not kept, the recording failed: the device could not keep 44100 Hz (" + underrun + ")"},
    };
    chooseDuplex();
    for (const auto &[console, words] : cases) {
        tools.setConsole("LeftSpeakerImpulseResponse44100.pcm", console);
        record();
        // No left recording has ever succeeded in this test, hence "no earlier recording". The
        // right speaker must still be recorded after the left one failed.
        EXPECT_TRUE(status().startsWith("Status: " + words +
                                        "; there is no earlier recording of it. Right speaker "
                                        "recorded"))
            << status();
    }
}

TEST_F(RecordSweepPanelTest, AFailedNewRecordingGivesWayToThePreviousOne)
{
    struct Case {
        const char *console;
        const char *failedCheck;
    };
    // Each script spoils the right recording in one way, and the text beside it is the reason the
    // status must give. A peak of 0.005 is 20 * log10(0.005) = -46.0 dBFS, under the -40.0 limit.
    // Noise at -30 under the usual -6.0 peak leaves 24.0 dB, under the 30.0 limit. A file cut
    // inside a sample has 131072 * 4 - 2 = 524286 bytes.
    const Case cases[] = {
        {"Warning: Probable clipping occurred on microphone input\n", "the input clipped; lower the input level"},
        {"Peak Mic level ( -999 dB)\n@silent\n",
         "RightSpeakerImpulseResponse44100.pcm: no clear peak: every sample is zero"},
        {"Peak Mic level ( -50.0 dB)\n@peak 0.005\n", "too quiet: the peak is -46.0 dBFS, not above -40.0 dBFS"},
        {"Peak Mic level ( -6.02 dB)\n@short\n", "the impulse file is cut off (65536 of 131072 samples)"},
        {"Peak Mic level ( -6.02 dB)\n@noise -30\n", "too noisy: the peak is 24.0 dB above the noise, less than "
                                                     "30.0 dB"},
        {"Peak Mic level ( -6.02 dB)\n@nofile\n", "no new impulse file came back"},
        {"Peak Mic level ( -6.02 dB)\n@empty\n", "RightSpeakerImpulseResponse44100.pcm: the file is empty"},
        {"Peak Mic level ( -6.02 dB)\n@cutsample\n",
         "RightSpeakerImpulseResponse44100.pcm: cut off in the middle of a sample (524286 bytes)"},
        {"Peak Mic level ( -6.02 dB)\n@nan\n", "RightSpeakerImpulseResponse44100.pcm: sample 4610 is not a number"},
    };
    chooseDuplex();
    QSignalSpy changed(&panel, &RecordSweepPanel::recordingsChanged);
    for (const Case &c : cases) {
        // Written again each round, because the round before left a new left recording in place of
        // the text.
        writeSample("LeftSpeakerImpulseResponse44100.pcm", "earlier left");
        writeSample("RightSpeakerImpulseResponse44100.pcm", "earlier right");
        tools.setConsole("RightSpeakerImpulseResponse44100.pcm", c.console);
        record();
        EXPECT_EQ(readSample("RightSpeakerImpulseResponse44100.pcm"), "earlier right") << c.console;
        // A complete recording is 131072 samples of four bytes. Failing on the right must not cost
        // the left speaker its new file.
        EXPECT_EQ(readSample("LeftSpeakerImpulseResponse44100.pcm").size(), 131072 * 4) << "the good one is new";
        // The pair now mixes two sessions, and the status says so with both times.
        const auto made = [this](const char *name) {
            // Taken from the files after the run. The restored right file is expected to show its
            // own time, which is how a user can tell the sessions apart.
            return QFileInfo(samplePath(name)).lastModified().toString(QStringLiteral("HH:mm"));
        };
        EXPECT_EQ(status(), QStringLiteral("Status: Left speaker recorded. Right speaker not kept, %1; the previous "
                                           "recording is back (44100 Hz). The left and right recordings are now "
                                           "from different sessions (left %2, right %3)")
                                .arg(c.failedCheck, made("LeftSpeakerImpulseResponse44100.pcm"),
                                     made("RightSpeakerImpulseResponse44100.pcm")))
            << c.console;
        EXPECT_FALSE(QFile::exists(samplePath("RightSpeakerImpulseResponse44100.pcm.previous"))) << c.console;
    }
    // One signal for each recording, not one for each speaker.
    EXPECT_EQ(changed.count(), int(std::size(cases)));
}

TEST_F(RecordSweepPanelTest, NoRecordingReplacesTheFilesAFilterRunOfAnotherQuilletReads)
{
    chooseDuplex();
    writeSample("LeftSpeakerImpulseResponse44100.pcm", "earlier left");
    writeSample("RightSpeakerImpulseResponse44100.pcm", "earlier right");
    // The device listing is already in the log, so the test compares with this count and not with
    // zero.
    const qsizetype calls = tools.calls().size();
    QProcess other;
    other.start(QUILLET_OTHER_QUILLET, {"hold", tools.path(), "work"});
    // The first output of the other process is taken as the sign that it holds the folder.
    // Recording before that could start too early and succeed.
    ASSERT_TRUE(other.waitForReadyRead(20000));
    record();
    EXPECT_EQ(status(), "Status: Not recorded: a filter run is working in this tool folder; record once it has "
                        "finished");
    EXPECT_EQ(readSample("LeftSpeakerImpulseResponse44100.pcm"), "earlier left");
    EXPECT_EQ(readSample("RightSpeakerImpulseResponse44100.pcm"), "earlier right");
    EXPECT_EQ(tools.calls().size(), calls) << "the recorder was started";

    // Closing its input lets the other process end and give up the folder. The same click on
    // Record must work afterwards, with no new choice of devices.
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(20000));
    record();
    EXPECT_EQ(readSample("LeftSpeakerImpulseResponse44100.pcm").size(), 131072 * 4) << "once it is over, it records";
}

TEST_F(RecordSweepPanelTest, TheCheckShowsEachSpeakersFiguresAndTheirDifferenceInArrival)
{
    chooseDuplex();
    // 13 samples at 44100 Hz are 0.29 ms, 10 cm of air.
    tools.setConsole("LeftSpeakerImpulseResponse44100.pcm", "Peak Mic level ( -6.02 dB)\nClock drift: +20.8 ppm\n");
    // The right speaker comes 13 samples late with a peak of 0.0158, which is 20 * log10(0.0158) =
    // -36.0 dBFS. With noise at -70 that leaves 34.0 dB. Both figures pass the limits for keeping
    // a file (-40.0 dBFS and 30.0 dB), so the recording stays and gets warnings instead.
    tools.setConsole("RightSpeakerImpulseResponse44100.pcm",
                     "Peak Mic level ( -20.0 dB)\n@delay 13\n@peak 0.0158\n@noise -70\n");
    record();
    // The default recording has its peak at -6.0 dBFS over noise at -80, hence 74.0 dB. A
    // corrected clock drift is reported as a warning although the recording is kept.
    EXPECT_EQ(panel.getLblLeftCheck()->text(),
              "Left: impulse peak -6.0 dBFS, signal to noise 74.0 dB, arrives at 2.27 ms\n"
              "Warning: clock drift corrected (+20.8 ppm)");
    EXPECT_EQ(panel.getLblRightCheck()->text(),
              "Right: impulse peak -36.0 dBFS, signal to noise 34.0 dB, arrives at 2.56 ms\n"
              "Warning: too quiet: raise the level, noisy (34.0 dB above the noise)");
    EXPECT_TRUE(panel.getLblArrivalDifference()->text().startsWith("Right arrives 0.29 ms (10 cm) later"))
        << panel.getLblArrivalDifference()->text();
    EXPECT_TRUE(panel.getLblArrivalDifference()->text().contains("without the timing reference"))
        << "the difference is only trusted with the reference";

    // Each plot holds its speaker's level around the peak: the peak at 0 ms,
    // at the file's peak level, and the noise floor before it.
    const std::tuple<const char *, ImpulsePlot *, double, double> plots[] = {
        {"Left", panel.getPltLeftImpulse(), -6.0, -80.0},
        {"Right", panel.getPltRightImpulse(), -36.0, -70.0},
    };
    for (const auto &[name, plot, peakDb, noiseDb] : plots) {
        EXPECT_TRUE(plot->isVisible()) << name;
        QLineSeries *series = plot->curveSeries(name);
        ASSERT_NE(series, nullptr) << name;
        // Starts below the levels in the plots, so the first point already replaces it.
        QPointF loudest(0, -1000);
        for (const QPointF &point : series->points())
            loudest = point.y() > loudest.y() ? point : loudest;
        // Samples are 0.023 ms apart at 44100 Hz, so the tolerance allows an error of about one
        // sample. Both plots are centred on their own peak, which is why the right speaker's delay
        // does not show here.
        EXPECT_NEAR(loudest.x(), 0.0, 0.03) << name;
        EXPECT_NEAR(loudest.y(), peakDb, 0.1) << name;
        // The curve begins 5 ms before the peak, where there is nothing but noise, so the first
        // point gives the noise floor.
        EXPECT_NEAR(series->points().first().x(), -5.0, 0.03) << name;
        EXPECT_NEAR(series->points().first().y(), noiseDb, 0.1) << name;
    }
}

TEST_F(RecordSweepPanelTest, TheTimingReferenceMakesTheArrivalDifferenceTrusted)
{
    chooseDuplex();
    // With the box ticked the same figures are worded as a firm statement; without it the label
    // adds that the timing reference was missing.
    QTest::mouseClick(panel.getChkTimingReference(), Qt::LeftButton);
    record();
    EXPECT_EQ(panel.getLblArrivalDifference()->text(),
              "Both speakers arrive together (both runs timed by the reference on the left channel)");
}

TEST_F(RecordSweepPanelTest, CheckLevelsShowsEachSpeakersLevelLiveUntilStop)
{
    chooseDuplex();
    // Level scripts are kept by output channel: levels-0 serves the left speaker on index 0 and
    // levels-1 the right one on index 1. The left run halts after each level so that both can be
    // seen, and the right run waits for a cue that never comes, so that only Stop ends it.
    tools.setConsole("levels-0", "Level: peak -30.0 dBFS, rms -44.0 dBFS\n@await quieter\n"
                                 "Level: peak -12.0 dBFS, rms -24.0 dBFS\n@await left-go\n");
    tools.setConsole("levels-1", "Level: peak -2.5 dBFS, rms -10.0 dBFS\n@await never\n");
    LevelMeter *meter = panel.getLevelMeter();
    QTest::mouseClick(panel.getBtnCheckLevels(), Qt::LeftButton);
    // The same button starts and stops the check, so it must stay enabled while Record and the
    // device listing are locked.
    EXPECT_EQ(panel.getBtnCheckLevels()->text(), "Stop");
    EXPECT_TRUE(panel.getBtnCheckLevels()->isEnabled());
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled()) << "one tool at a time";
    EXPECT_FALSE(panel.getBtnInterfaces()->isEnabled());

    struct Step {
        const char *text;
        QColor colour;
        const char *cue;
    };
    // Orange stands for too quiet as well as too loud: -30.0 and -2.5 lie on either side of the
    // good band, and -12.0 lies inside it.
    const Step steps[] = {
        {"Left speaker: peak -30.0 dBFS, RMS -44.0 dBFS", QColor(255, 140, 0), "quieter"},
        {"Left speaker: peak -12.0 dBFS, RMS -24.0 dBFS", QColor(0, 124, 0), "left-go"},
        {"Right speaker: peak -2.5 dBFS, RMS -10.0 dBFS", QColor(255, 140, 0), nullptr},
    };
    for (const Step &step : steps) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return meter->getLblLevel()->text() == step.text; }, 30 * 1000))
            << step.text << " / " << meter->getLblLevel()->text();
        EXPECT_EQ(meter->colour(), step.colour) << step.text;
        // The last step has no cue, so the right speaker's run is still going when Stop is
        // pressed.
        if (step.cue)
            tools.cue(step.cue);
    }
    // The bar holds whole numbers, and -2.5 becomes -3.
    EXPECT_EQ(meter->getBarPeak()->value(), -3) << "the bar follows the peak";
    // A meter that has never been used supplies the neutral colour, so the test does not repeat
    // its value. It must differ from the present colour, or the check after clear() would prove
    // nothing.
    const QColor unchecked = LevelMeter().colour();
    ASSERT_NE(unchecked, meter->colour());

    QTest::mouseClick(panel.getBtnCheckLevels(), Qt::LeftButton);
    waitUntilIdle();
    EXPECT_EQ(status(), "Status: Level check ended");
    EXPECT_EQ(panel.getBtnCheckLevels()->text(), "Check Levels");
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled());
    // Two calls after the listing, one for each speaker, which differ in the output channel: 0:0
    // and then 1:0. The input stays 0:0.
    EXPECT_EQ(tools.calls().mid(1),
              (QStringList{"rec_impDS.exe -c 44100 30 0:0 0:0", "rec_impDS.exe -c 44100 30 1:0 0:0"}));

    // A new check starts with no level, in no level's colour.
    meter->clear();
    EXPECT_EQ(meter->getLblLevel()->text(), "Level: not checked");
    EXPECT_EQ(meter->colour(), unchecked);
}

TEST_F(RecordSweepPanelTest, LevelCheckFailuresReachTheStatusLine)
{
    const QString underrun = "The sound stream stopped (the host underran)";
    struct Case {
        const char *what;
        QByteArray console; // empty: the recorder is missing
        QString status;
    };
    // The outcome depends on whether a level was seen: without one the message says no reading
    // came, after one it says the check did not finish, whether the recorder exits with an error
    // or crashes. The missing recorder comes last because its file is deleted for good.
    const Case cases[] = {
        {"failure line", "Error: " + underrun.toUtf8() + "\n@exit 1\n",
         "Status: Levels not checked: Left speaker: the device could not keep 44100 Hz (" + underrun + ")"},
        {"no level at all", "@exit 3\n",
         "Status: Levels not checked: Left speaker: rec_impDS.exe ended without a level reading"},
        {"a level, then a failed end", "Level: peak -12.0 dBFS, rms -24.0 dBFS\n@exit 1\n",
         "Status: Levels not checked: Left speaker: rec_impDS.exe ended without finishing the check"},
        {"a level, then a crash", "Level: peak -12.0 dBFS, rms -24.0 dBFS\n@abort\n",
         "Status: Levels not checked: Left speaker: rec_impDS.exe ended without finishing the check"},
        {"recorder missing",
         {},
         "Status: Levels not checked: rec_impDS.exe was not found in " +
             QDir::toNativeSeparators(tools.path() + "/Rec_imp.win32")},
    };
    chooseDuplex();
    for (const Case &c : cases) {
        if (c.console.isEmpty())
            QFile::remove(QDir(tools.recorderFolder()).filePath("rec_impDS.exe"));
        else
            tools.setConsole("levels-0", c.console);
        const qsizetype callsBefore = tools.calls().size();
        QTest::mouseClick(panel.getBtnCheckLevels(), Qt::LeftButton);
        waitUntilIdle();
        EXPECT_EQ(status(), c.status) << c.what;
        // One new call at most: the left speaker's run, or none at all when the recorder is
        // missing.
        EXPECT_LE(tools.calls().size(), callsBefore + 1) << c.what << ": the right speaker is not tried after";
        EXPECT_EQ(panel.getBtnCheckLevels()->text(), "Check Levels") << c.what;
    }
}

TEST_F(RecordSweepPanelTest, TimingReferenceBoxIsStoredAndEndsBothRecordLines)
{
    EXPECT_FALSE(panel.getChkTimingReference()->isChecked());
    discover(device(3, "Speakers", 8, 0, "48000") + device(5, "Mic", 0, 2, "48000"));
    clickRow(panel.getLstInterfaces(), 0);
    clickRow(panel.getLstRecordingInterfaces(), 0);
    panel.getCboLeftOutputChannel()->setCurrentIndex(4);
    panel.getCboRightOutputChannel()->setCurrentIndex(5);
    QTest::mouseClick(panel.getChkTimingReference(), Qt::LeftButton);
    // The tick is stored when it is clicked, before a recording is made.
    EXPECT_TRUE(options.isUseLeftSpeakerAsTimingReference());
    record();
    // Both lines end with the left speaker's output index, 4, also when the right speaker on 5 is
    // measured, so that both runs are timed against the same channel.
    EXPECT_EQ(tools.calls().mid(1),
              (QStringList{"rec_impDS.exe LeftSpeakerImpulseResponse48000.pcm 48000 20 21000 45 4:3 0:5 "
                           "--timing-reference=4",
                           "rec_impDS.exe RightSpeakerImpulseResponse48000.pcm 48000 20 21000 45 5:3 0:5 "
                           "--timing-reference=4"}));
    // A tab built on settings that hold the choice shows it.
    RecordSweepPanel again(options);
    EXPECT_TRUE(again.getChkTimingReference()->isChecked());
}

TEST_F(RecordSweepPanelTest, TheLastDevicesChannelsAndRateComeBackWhenDevicesOfThoseNamesAreListed)
{
    discover(device(0, "Speakers", 4, 0, "44100 48000") + device(1, "Mic", 0, 2, "44100 48000") +
             device(2, "Duplex", 2, 2, "44100"));
    clickRow(panel.getLstInterfaces(), 0);
    clickRow(panel.getLstRecordingInterfaces(), 0);
    panel.getCboLeftOutputChannel()->setCurrentIndex(2);
    panel.getCboRightOutputChannel()->setCurrentIndex(3);
    panel.getCboInputChannel()->setCurrentIndex(1);
    panel.getCboSamplingRate()->setCurrentIndex(panel.getCboSamplingRate()->findText("48000"));
    record();
    // Recording stores the choice as device names, zero-based channel indexes and the rate as
    // text. Device numbers are left out, since they may differ at the next start.
    ASSERT_EQ(options.getSweepSettings().choice, (SweepSettings::Choice{"Speakers", "Mic", 2, 3, 1, "48000"}));

    // The next start: the devices come in another order under other numbers.
    const QByteArray later = device(3, "Duplex", 2, 2, "44100") + device(7, "Mic", 0, 2, "44100 48000") +
                             device(9, "Speakers", 4, 0, "44100 48000");
    // A second panel on the same options plays the part of the next start. No row is clicked in
    // it, so what it shows as chosen must come from the settings.
    RecordSweepPanel next(options);
    next.show();
    tools.setReport(later);
    QTest::mouseClick(next.getBtnInterfaces(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !next.isBusy(); }, 60 * 1000));
    EXPECT_EQ(rowsOf(next.getLstInterfaces()), (QStringList{"Duplex", "Speakers"}));
    // Speakers was row 0 and device 0 before, and is now row 1 and device 9. Finding it proves the
    // match is made by name.
    EXPECT_EQ(next.getLstInterfaces()->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_EQ(next.getLstRecordingInterfaces()->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_EQ(next.getCboLeftOutputChannel()->currentIndex(), 2);
    EXPECT_EQ(next.getCboRightOutputChannel()->currentIndex(), 3);
    EXPECT_EQ(next.getCboInputChannel()->currentIndex(), 1);
    EXPECT_EQ(next.getCboSamplingRate()->currentText(), "48000");
    EXPECT_TRUE(next.getBtnRecord()->isEnabled());

    // Without a device of the kept name, nothing is chosen for the user.
    tools.setReport(device(0, "Speakers", 4, 0, "44100") + device(1, "Other mic", 0, 1, "44100"));
    QTest::mouseClick(next.getBtnInterfaces(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !next.isBusy(); }, 60 * 1000));
    // Speakers is listed again, but Mic is not. One missing name is enough to leave the playback
    // list without a choice too.
    EXPECT_TRUE(next.getLstInterfaces()->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(next.getBtnRecord()->isEnabled());
}

TEST_F(RecordSweepPanelTest, CheckLevelsCountsDownAndKeepsBothSpeakersLastReadings)
{
    chooseDuplex();
    tools.setConsole("levels-0", "Level: peak -12.0 dBFS, rms -24.0 dBFS\n@await left-go\n");
    tools.setConsole("levels-1", "Level: peak -2.5 dBFS, rms -10.0 dBFS\n@await never\n");
    LevelMeter *meter = panel.getLevelMeter();
    QTest::mouseClick(panel.getBtnCheckLevels(), Qt::LeftButton);
    // The whole check, both speakers' turns, counts down from its start.
    const QRegularExpression counting(QStringLiteral("; ([0-9]+) s left$"));
    // Gives 0 when the text holds no count, so the match is checked once before its numbers are
    // trusted.
    const auto secondsLeft = [&] { return counting.match(meter->getLblReadings()->text()).captured(1).toInt(); };
    ASSERT_TRUE(counting.match(meter->getLblReadings()->text()).hasMatch()) << meter->getLblReadings()->text();
    // At the start both turns lie ahead, so the count must be above one speaker's time and at most
    // twice that. A count for the left speaker alone would fail here.
    EXPECT_GT(secondsLeft(), LevelCheckRun::secondsPerSpeaker);
    EXPECT_LE(secondsLeft(), 2 * LevelCheckRun::secondsPerSpeaker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter->getLblLevel()->text().startsWith("Left"); }, 30 * 1000));
    tools.cue(QStringLiteral("left-go"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter->getLblLevel()->text().startsWith("Right"); }, 30 * 1000));
    EXPECT_LE(secondsLeft(), LevelCheckRun::secondsPerSpeaker) << "the right speaker's turn is the last";
    // A missing count would also read as 0, so this shows too that the countdown is still
    // displayed.
    EXPECT_GT(secondsLeft(), 0);

    QTest::mouseClick(panel.getBtnCheckLevels(), Qt::LeftButton);
    waitUntilIdle();
    // After the check both speakers' readings stay to be compared; the count is gone.
    EXPECT_EQ(meter->getLblReadings()->text(), "Left peak -12.0 dBFS, right peak -2.5 dBFS");
    // The band where a good peak sits, with its limits in the tooltip.
    EXPECT_TRUE(meter->getBarPeak()->toolTip().contains("-20 to -6 dBFS")) << meter->getBarPeak()->toolTip();
}

TEST_F(RecordSweepPanelTest, BothSpeakersOnOneOutputChannelAreWarnedOfAndStillRecorded)
{
    chooseDuplex();
    // The left speaker is on index 0 as well, which the warning calls channel 1.
    panel.getCboRightOutputChannel()->setCurrentIndex(0);
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
    const QString warning = "Warning: the left and right speaker are both on output channel 1, so one speaker is "
                            "measured twice; choose each speaker's own channel";
    // Read straight after the click, while the recording runs. The warning must not block it, and
    // it has to be there again in the final status.
    EXPECT_EQ(status(), "Status: Recording both speakers at 44100 Hz. " + warning);
    waitUntilIdle();
    EXPECT_EQ(status(), "Status: Left speaker recorded. Right speaker recorded (44100 Hz). " + warning);
}

// Measuring through a filter offers the rate's finished filters, records
// each speaker through its own channel of the chosen one into the verified
// files with the same checks and the same care for the previous file, and
// never touches the measurement itself.
TEST_F(RecordSweepPanelTest, MeasureThroughFilterRecordsIntoTheVerifiedFilesOnly)
{
    chooseDuplex();
    FilterVerification *verification = panel.getFilterVerification();
    // The devices are chosen and Record is allowed, so the missing filter is the reason this
    // button is off.
    EXPECT_FALSE(verification->getBtnMeasure()->isEnabled()) << "no filter at 44100 yet";
    EXPECT_EQ(verification->getCboFilter()->count(), 0);

    const QDir root(tools.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("ConvolverFilters")));
    for (const char *name : {"Stereo44100SOFT.wav", "Stereo44100CUSTOM_2.wav", "Stereo48000NORMAL.wav"}) {
        QFile filter(root.filePath(QStringLiteral("ConvolverFilters/") + QLatin1String(name)));
        // Opening for writing creates an empty file, which is enough because the list goes by file
        // names.
        ASSERT_TRUE(filter.open(QIODevice::WriteOnly));
    }
    // Back on the tab after a filter run.
    panel.hide();
    panel.show();
    // The 48000 Hz filter is left out because the chosen rate is 44100. SOFT comes first and is
    // therefore the filter measured below.
    EXPECT_EQ(itemsOf(verification->getCboFilter()), (QStringList{"Stereo44100SOFT.wav", "Stereo44100CUSTOM_2.wav"}));
    ASSERT_TRUE(verification->getBtnMeasure()->isEnabled());

    writeSample("LeftSpeakerImpulseResponse44100.pcm", "the measurement");
    writeSample("RightSpeakerVerified44100SOFT.pcm", "earlier right through SOFT");
    // Only the right speaker's run through the filter clips, so one test covers both a file that
    // is kept and one that is put back.
    tools.setConsole("RightSpeakerVerified44100SOFT.pcm", "Warning: Probable clipping occurred on microphone input\n");
    QSignalSpy recorded(&panel, &RecordSweepPanel::recorded);
    QTest::mouseClick(verification->getBtnMeasure(), Qt::LeftButton);
    waitUntilIdle();

    const QStringList calls = tools.calls().mid(1);
    ASSERT_EQ(calls.size(), 2) << tools.calls().join('\n');
    EXPECT_TRUE(calls[0].startsWith("rec_impDS.exe LeftSpeakerVerified44100SOFT.pcm 44100 20 21000 45 0:0 0:0"))
        << calls[0];
    // The left speaker goes through channel 1 of the filter file and the right through channel 2.
    // These numbers count from 1, unlike the output indexes earlier in the line.
    EXPECT_TRUE(calls[0].endsWith("Stereo44100SOFT.wav --prefilter-channel=1")) << calls[0];
    EXPECT_TRUE(calls[1].endsWith("Stereo44100SOFT.wav --prefilter-channel=2")) << calls[1];
    EXPECT_EQ(readSample("LeftSpeakerImpulseResponse44100.pcm"), "the measurement");
    EXPECT_EQ(readSample("LeftSpeakerVerified44100SOFT.pcm").size(), 131072 * 4);
    // The clipped run must give the earlier verified file back, just as an ordinary recording
    // does.
    EXPECT_EQ(readSample("RightSpeakerVerified44100SOFT.pcm"), "earlier right through SOFT");
    EXPECT_EQ(status(), "Status: Through Stereo44100SOFT.wav: Left speaker recorded. Right speaker not kept, the "
                        "input clipped; lower the input level; the previous recording is back (44100 Hz)");
    // The recorded signal is reserved for new measurements, so a run through a filter must stay
    // silent here.
    EXPECT_EQ(recorded.count(), 0) << "no new measurement for the filter runs";
}
