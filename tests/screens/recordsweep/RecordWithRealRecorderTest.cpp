// The Record Sweep tab driving the project's own sweep recorder on a real
// audio server: the test run starts a PulseAudio daemon with null sinks, whose
// monitor source hears what is played into the sink.
#include "screens/RecordSweepPanel.h"

#include "ScopedWorkingDirectory.h"
#include "screens/LevelMeter.h"
#include "screens/RecordingDialog.h"
#include "settings/Options.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sys/types.h>

#include "RealRecorderFixture.h"

using namespace RealRecorder;

namespace {

// How late a short repeating timer fires while the GUI thread is meant to be
// free: the longest time the window could not repaint or take a click.
class StallWatch {
public:
    StallWatch()
    {
        timer.setInterval(tickMilliseconds);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { worst = std::max(worst, clock.restart() - tickMilliseconds); });
        clock.start();
        timer.start();
    }

    qint64 worstMilliseconds() const { return worst; }

private:
    static constexpr int tickMilliseconds = 10;
    QTimer timer;
    QElapsedTimer clock;
    qint64 worst = 0;
};

} // namespace

// A tool folder whose name the command interpreter would act on: "&" ends a
// command, "%" expands a variable, "(" opens a block.
class RecordWithRealRecorderInOddFolder : public RecordWithRealRecorder {
protected:
    RecordWithRealRecorderInOddFolder() : RecordWithRealRecorder(QStringLiteral("R&D 100% (a)")) {}
};

TEST_F(RecordWithRealRecorderInOddFolder, ListsTheDevicesAndRecordsBothSpeakers)
{
    choosePulse();
    if (HasFatalFailure())
        return;
    panel->getCboRightOutputChannel()->setCurrentIndex(0);
    const int rate = panel->getCboSamplingRate()->findText(QStringLiteral("48000"));
    ASSERT_GE(rate, 0);
    panel->getCboSamplingRate()->setCurrentIndex(rate);
    ASSERT_TRUE(panel->getBtnRecord()->isEnabled()) << panel->getLblStatus()->text().toStdString();
    QTest::mouseClick(panel->getBtnRecord(), Qt::LeftButton);
    waitUntilIdle(*panel, 300);
    // Both speakers play on the test server's one output channel, which the
    // tab warns of after the outcome.
    EXPECT_TRUE(panel->getLblStatus()->text().startsWith(
        QStringLiteral("Status: Left speaker recorded. Right speaker recorded (48000 Hz). Warning: the left and right "
                       "speaker are both on output channel 1")))
        << panel->getLblStatus()->text().toStdString();
    for (const char *file : {"LeftSpeakerImpulseResponse48000.pcm", "RightSpeakerImpulseResponse48000.pcm"}) {
        const QFileInfo info(toolFolder + QStringLiteral("/drc-3.2.0/sample/") + QLatin1String(file));
        EXPECT_TRUE(info.isFile()) << file;
        EXPECT_GT(info.size(), 48000 * 4) << file;
    }
}

TEST_F(RecordWithRealRecorder, RecordsBothSpeakersIntoTheSampleFolderAndShowsBothPeaks)
{
    RecordSweepPanel &panel = *this->panel;
    StallWatch discoveryWatch;
    choosePulse();
    const qint64 discoveryStall = discoveryWatch.worstMilliseconds();
    EXPECT_EQ(panel.getCboLeftOutputChannel()->currentText(), "1");
    EXPECT_EQ(panel.getCboRightOutputChannel()->currentText(), "2");
    // A microphone in a room hears both speakers on its one channel; the null
    // sink's monitor hears each output channel only on the same input channel.
    // So the "right speaker" plays on channel 1 too, as the left one does.
    panel.getCboRightOutputChannel()->setCurrentIndex(0);
    // Quillet's own reading of the recorder's report: the server takes all four rates.
    QStringList rates;
    for (int i = 0; i < panel.getCboSamplingRate()->count(); ++i)
        rates << panel.getCboSamplingRate()->itemText(i);
    EXPECT_EQ(rates, (QStringList{"44100", "48000", "88200", "96000"}));
    const int rate = panel.getCboSamplingRate()->findText(QStringLiteral("48000"));
    ASSERT_GE(rate, 0);
    panel.getCboSamplingRate()->setCurrentIndex(rate);
    ASSERT_TRUE(panel.getBtnRecord()->isEnabled());

    // Two 45 s sweeps, the window alive all along.
    StallWatch recordingWatch;
    QTest::mouseClick(panel.getBtnRecord(), Qt::LeftButton);
    waitUntilIdle(panel, 300);
    const qint64 recordingStall = recordingWatch.worstMilliseconds();
    std::cout << "worst GUI thread stall: " << discoveryStall << " ms during the discovery, " << recordingStall
              << " ms during the recording\n";
    testing::Test::RecordProperty("worst_stall_discovery_ms", int(discoveryStall));
    testing::Test::RecordProperty("worst_stall_recording_ms", int(recordingStall));
    // A frozen window waits for whole sweeps; a live one is late by a few
    // milliseconds at worst.
    EXPECT_LT(discoveryStall, 1000) << "the window froze during the discovery";
    EXPECT_LT(recordingStall, 1000) << "the window froze during the recording";

    const QString sample = toolFolder + QStringLiteral("/drc-3.2.0/sample/");
    for (const char *file : {"LeftSpeakerImpulseResponse48000.pcm", "RightSpeakerImpulseResponse48000.pcm"}) {
        const QFileInfo info(sample + QLatin1String(file));
        EXPECT_TRUE(info.isFile()) << file;
        EXPECT_GT(info.size(), 48000 * 4) << file;
    }
    // Each run's peak line reaches its own label as a level in dB; both sweeps
    // came back well above silence (which the recorder prints as -999).
    const QRegularExpression peak(QStringLiteral("^(Left|Right) channel peak: *-?[0-9]{1,2}\\.[0-9]+ db$"));
    EXPECT_TRUE(peak.match(panel.getLblLeftChannelPeak()->text()).hasMatch())
        << panel.getLblLeftChannelPeak()->text().toStdString();
    EXPECT_TRUE(panel.getLblLeftChannelPeak()->text().startsWith("Left"));
    EXPECT_TRUE(peak.match(panel.getLblRightChannelPeak()->text()).hasMatch())
        << panel.getLblRightChannelPeak()->text().toStdString();
    EXPECT_TRUE(panel.getLblRightChannelPeak()->text().startsWith("Right"));
}

TEST_F(RecordWithRealRecorder, CheckLevelsHearsTheNoiseUntilStopAndTheRecorderAnswersStop)
{
    choosePulse();
    ASSERT_TRUE(panel->getBtnCheckLevels()->isEnabled());
    QTest::mouseClick(panel->getBtnCheckLevels(), Qt::LeftButton);
    // The monitor hears the left channel's noise near the sweep's -6 dBFS peak.
    const QRegularExpression level(
        QStringLiteral("^Left speaker: peak (-?[0-9]+\\.[0-9]) dBFS, RMS -?[0-9]+\\.[0-9] dBFS$"));
    const QLabel *text = panel->getLevelMeter()->getLblLevel();
    // The first readings may come before the sound has gone round.
    const auto loud = [&] {
        const QRegularExpressionMatch match = level.match(text->text());
        return match.hasMatch() && match.captured(1).toDouble() > -20.0;
    };
    EXPECT_TRUE(QTest::qWaitFor(loud, 20 * 1000))
        << text->text().toStdString() << " / " << panel->getLblStatus()->text().toStdString();
    // A check that ended by itself would take the click for a new start.
    ASSERT_EQ(panel->getBtnCheckLevels()->text(), "Stop") << panel->getLblStatus()->text().toStdString();

    QElapsedTimer sinceStop;
    sinceStop.start();
    QTest::mouseClick(panel->getBtnCheckLevels(), Qt::LeftButton);
    waitUntilIdle(*panel, 30);
    EXPECT_LT(sinceStop.elapsed(), ToolJob::cancelGraceMilliseconds) << "ended by the request, not killed";
    EXPECT_EQ(panel->getLblStatus()->text(), "Status: Level check ended");
    EXPECT_EQ(panel->getBtnCheckLevels()->text(), "Check Levels");
}

TEST_F(RecordWithRealRecorder, CancelEndsARecordingWhoseAudioServerHangs)
{
    choosePulse();
    bool ok = false;
    QFile pidFile(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << "no pid file of the test audio server";
    const pid_t server = pid_t(pidFile.readAll().trimmed().toInt(&ok));
    ASSERT_TRUE(ok && server > 0);
    // The server goes on whatever this test ends with.
    struct Resume {
        pid_t server;
        ~Resume() { ::kill(server, SIGCONT); }
    } resume{server};

    QTest::mouseClick(panel->getBtnRecord(), Qt::LeftButton);
    RecordingDialog *dialog = panel->getRecordingDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->getPrgSweep()->value() > 0; }, 30 * 1000))
        << "the sweep never started";
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    QTest::qWait(500);

    StallWatch watch;
    QTest::mouseClick(dialog->getBtnCancel(), Qt::LeftButton);
    waitUntilIdle(*panel, 30);
    EXPECT_LT(watch.worstMilliseconds(), 1000) << "the window froze on the hung server";
    EXPECT_EQ(panel->getLblStatus()->text(), "Status: Recording cancelled; the earlier recordings are kept");
    const QDir sample(toolFolder + QStringLiteral("/drc-3.2.0/sample"));
    EXPECT_TRUE(sample.entryList({QStringLiteral("*SpeakerImpulseResponse*")}, QDir::Files).isEmpty())
        << "nothing of the cancelled recording is kept";
}
