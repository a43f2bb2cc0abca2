#include "screens/RecordSweepPanel.h"

#include "ScopedWorkingDirectory.h"
#include "StandInToolFolder.h"
#include "settings/Options.h"

#include "QtPrinting.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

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

QStringList rowsOf(QListView *list)
{
    QStringList rows;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        rows.append(list->model()->index(i, 0).data().toString());
    return rows;
}

QColor colourOf(QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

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
        tools.setReport(report);
        QTest::mouseClick(panel.getBtnInterfaces(), Qt::LeftButton);
    }

    static void clickRow(QListView *list, int row)
    {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        ASSERT_TRUE(rect.isValid()) << "row " << row;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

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
    EXPECT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak:");
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel peak:");
    EXPECT_EQ(panel.getLstInterfaces()->model()->rowCount(), 0);
    EXPECT_EQ(panel.getLstRecordingInterfaces()->model()->rowCount(), 0);
    for (QComboBox *box : {panel.getCboLeftOutputChannel(), panel.getCboRightOutputChannel(),
                           panel.getCboInputChannel(), panel.getCboSamplingRate()})
        EXPECT_EQ(box->count(), 0);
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
    discover(device(0, "Speakers", 2, 0, "44100 48000 96000") + device(1, "Mic", 0, 1, "44100 96000") +
             device(2, "Headphones", 2, 0, "96000 88200") + device(3, "Line In", 0, 2, "48000"));
    ASSERT_EQ(rowsOf(panel.getLstInterfaces()), (QStringList{"Speakers", "Headphones"}));
    ASSERT_EQ(rowsOf(panel.getLstRecordingInterfaces()), (QStringList{"Mic", "Line In"}));

    clickRow(panel.getLstInterfaces(), 0);
    EXPECT_EQ(itemsOf(panel.getCboSamplingRate()), (QStringList{"44100", "48000", "96000"})) << "one device chosen";
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());

    clickRow(panel.getLstRecordingInterfaces(), 0);
    EXPECT_EQ(itemsOf(panel.getCboSamplingRate()), (QStringList{"44100", "96000"}));
    EXPECT_EQ(panel.getCboSamplingRate()->currentText(), "44100");
    EXPECT_EQ(itemsOf(panel.getCboInputChannel()), QStringList{"1"});
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled());

    clickRow(panel.getLstInterfaces(), 1);
    EXPECT_EQ(itemsOf(panel.getCboSamplingRate()), QStringList{"96000"}) << "a new playback device refreshes at once";
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled());

    clickRow(panel.getLstRecordingInterfaces(), 1);
    EXPECT_TRUE(itemsOf(panel.getCboSamplingRate()).isEmpty()) << "no common rate";
    EXPECT_EQ(itemsOf(panel.getCboInputChannel()), (QStringList{"1", "2"}));
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());
}

TEST_F(RecordSweepPanelTest, RecordingNeedsAllSixChoices)
{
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
        discover(device(0, "Duplex", 2, 2, "44100"));
        clickRow(panel.getLstInterfaces(), 0);
        clickRow(panel.getLstRecordingInterfaces(), 0);
        ASSERT_TRUE(panel.getBtnRecord()->isEnabled()) << what;
        clear(panel);
        EXPECT_FALSE(panel.getBtnRecord()->isEnabled()) << what;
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
    EXPECT_EQ(panel.getCboLeftOutputChannel()->count(), 8) << "the boxes keep the previous choice";
    EXPECT_EQ(itemsOf(panel.getCboSamplingRate()), QStringList{"48000"});

    discover("Error: no sound system\n");
    EXPECT_EQ(panel.getLstInterfaces()->model()->rowCount(), 0);
    EXPECT_EQ(panel.getLstRecordingInterfaces()->model()->rowCount(), 0);
    EXPECT_FALSE(panel.getBtnRecord()->isEnabled());
}

TEST_F(RecordSweepPanelTest, RecordingLeavesBothImpulseFilesAndShowsThePeaks)
{
    options.setDriverType(InterfaceDriverType::ASIO);
    discover(device(3, "Speakers", 8, 0, "44100 96000") + device(5, "Mic", 0, 2, "100 200000"));
    clickRow(panel.getLstInterfaces(), 0);
    clickRow(panel.getLstRecordingInterfaces(), 0);
    panel.getCboLeftOutputChannel()->setCurrentIndex(4);
    panel.getCboRightOutputChannel()->setCurrentIndex(5);
    panel.getCboInputChannel()->setCurrentIndex(1);
    tools.setConsole("RightSpeakerImpulseResponse44100.pcm",
                     "Peak Mic level ( -0.00 dB)\nWarning: Probable clipping occurred on microphone input\n");
    ASSERT_TRUE(panel.getBtnRecord()->isEnabled());
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);

    EXPECT_EQ(tools.calls().mid(1),
              (QStringList{"rec_impAsio.exe LeftSpeakerImpulseResponse44100.pcm 44100 20 21000 45 4:3 1:5",
                           "rec_impAsio.exe RightSpeakerImpulseResponse44100.pcm 44100 20 21000 45 5:3 1:5"}));
    const QDir sample(tools.sampleFolder());
    EXPECT_TRUE(sample.exists("LeftSpeakerImpulseResponse44100.pcm"));
    EXPECT_TRUE(sample.exists("RightSpeakerImpulseResponse44100.pcm"));
    EXPECT_FALSE(QDir(tools.recorderFolder()).exists("LeftSpeakerImpulseResponse44100.pcm")) << "moved, not copied";
    EXPECT_TRUE(QFile::exists(cwd.filePath("drcWrapperRecordSweep.bat")));
    EXPECT_TRUE(QFile::exists(cwd.filePath("recordSweepOutput.txt")));
    EXPECT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak: -6.02 db");
    EXPECT_EQ(colourOf(panel.getLblLeftChannelPeak()), QColor(0, 124, 0));
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel clip: lower input level");
    EXPECT_EQ(colourOf(panel.getLblRightChannelPeak()), QColor(255, 0, 0));
    EXPECT_TRUE(panel.getBtnRecord()->isEnabled()) << "the same choice can be recorded again";

    // Another rate keeps the first recording; a recording without a peak line
    // leaves its label reset, in its previous colour.
    panel.getCboSamplingRate()->setCurrentIndex(1);
    tools.setConsole("LeftSpeakerImpulseResponse96000.pcm", "Peak Mic level ( -25.5 dB)\n");
    tools.setConsole("RightSpeakerImpulseResponse96000.pcm", "Error: stream stopped\n");
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
    EXPECT_TRUE(sample.exists("LeftSpeakerImpulseResponse96000.pcm"));
    EXPECT_TRUE(sample.exists("RightSpeakerImpulseResponse96000.pcm"));
    EXPECT_TRUE(sample.exists("LeftSpeakerImpulseResponse44100.pcm"));
    EXPECT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak: -25.5 db");
    EXPECT_EQ(colourOf(panel.getLblLeftChannelPeak()), QColor(255, 140, 0));
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel peak:");
    EXPECT_EQ(colourOf(panel.getLblRightChannelPeak()), QColor(255, 0, 0));
}

TEST_F(RecordSweepPanelTest, RecordingWithoutAnyOutputKeepsTheResetTexts)
{
    discover(device(0, "Duplex", 2, 2, "44100"));
    clickRow(panel.getLstInterfaces(), 0);
    clickRow(panel.getLstRecordingInterfaces(), 0);
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
    ASSERT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak: -6.02 db");

    // The recorder is gone: the script still runs, but no peak line comes back.
    QFile::remove(QDir(tools.recorderFolder()).filePath("rec_impDS.exe"));
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
    EXPECT_EQ(panel.getLblLeftChannelPeak()->text(), "Left channel peak:");
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel peak:");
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
    EXPECT_TRUE(options.isUseLeftSpeakerAsTimingReference());
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
    EXPECT_EQ(tools.calls().mid(1),
              (QStringList{"rec_impDS.exe LeftSpeakerImpulseResponse48000.pcm 48000 20 21000 45 4:3 0:5 "
                           "--timing-reference=4",
                           "rec_impDS.exe RightSpeakerImpulseResponse48000.pcm 48000 20 21000 45 5:3 0:5 "
                           "--timing-reference=4"}));
    // A tab built on settings that hold the choice shows it.
    RecordSweepPanel again(options);
    EXPECT_TRUE(again.getChkTimingReference()->isChecked());
}
