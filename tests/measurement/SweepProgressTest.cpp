/*
 * Checks how sweep output is turned into progress and results, and how earlier recordings are kept
 * while a new run replaces them. The SweepProgress tests feed text in pieces or through a growing
 * file to one object, whose state builds up from step to step. The PreviousRecordings tests share
 * a fixture with a temporary tool folder and follow the order of a run: keepAside first, then new
 * files, then discard or restore for each speaker.
 */
#include "measurement/SweepProgress.h"
#include "measurement/PreviousRecordings.h"

#include "QtPrinting.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Speaker = ToolFolder::Speaker;

namespace {

// What the sweep script's output holds, as the command interpreter echoes
// the script's lines before running them.
const QByteArray leftEcho = "\r\nC:\\T\\Rec_imp.win32>rec_impDS.exe LeftSpeakerImpulseResponse48000.pcm 48000 20 "
                            "21000 45 0:0 0:0\r\n";
// The right speaker's run differs from the left one in the output file and in the output channel,
// 1:0 instead of 0:0.
const QByteArray rightEcho = "\r\nC:\\T\\Rec_imp.win32>rec_impDS.exe RightSpeakerImpulseResponse48000.pcm 48000 20 "
                             "21000 45 1:0 0:0\r\n";

} // namespace

TEST(SweepProgress, FollowsTheSpeakerAndItsPercentageLineByLine)
{
    SweepProgress progress(QStringLiteral("rec_impDS.exe"), QStringLiteral("48000"));
    EXPECT_EQ(progress.speaker(), Speaker::left);
    EXPECT_FALSE(progress.percent());
    // The steps build on each other and can't be reordered. "Recording  4" has no line end, so the
    // percentage stays at 0 until "2%" completes the line and gives 42. The right speaker's echo
    // clears the 100 left by the first run.
    const std::tuple<QByteArray, Speaker, std::optional<int>> steps[] = {
        {"C:\\T>cd /d \"C:\\T\\Rec_imp.win32\"\r\n", Speaker::left, std::nullopt},
        {leftEcho + "Host API: ALSA\nRecording   0%\n", Speaker::left, 0},
        {"Recording  4", Speaker::left, 0}, // half a line waits for its end
        {"2%\r\nRecording", Speaker::left, 42},
        {" 100%\nPeak Mic level ( -6.02 dB)\n", Speaker::left, 100},
        {rightEcho, Speaker::right, std::nullopt},
        {"Recording   7%\r\n", Speaker::right, 7},
    };
    for (const auto &[bytes, speaker, percent] : steps) {
        progress.feed(bytes);
        EXPECT_EQ(progress.speaker(), speaker) << bytes.toStdString();
        EXPECT_EQ(progress.percent(), percent) << bytes.toStdString();
    }
}

TEST(SweepProgress, KeepsEachRunsResultFailureAndClockDrift)
{
    SweepProgress progress(QStringLiteral("rec_impDS.exe"), QStringLiteral("48000"));
    // An error before the first echoed command belongs to no run. Within the left run the first
    // reason wins, so neither the later "Error:" line nor the line about the missing file replaces
    // it.
    progress.feed("Error: before any run, not a recording's\n" + leftEcho +
                  "Clock drift: -3.5 ppm\nMeasurement failed: the sound stream dropped input\n"
                  "Error: a second reason does not replace the first\n"
                  "The system cannot find the file specified.\n" +
                  rightEcho + "Warning: Probable clipping occurred on microphone input\n");
    const SweepProgress::Run &left = progress.run(Speaker::left);
    const SweepProgress::Run &right = progress.run(Speaker::right);
    EXPECT_TRUE(left.started);
    EXPECT_EQ(left.failure, QStringLiteral("the sound stream dropped input"));
    EXPECT_EQ(left.clockDriftPpm, -3.5);
    EXPECT_FALSE(left.peakLine);
    EXPECT_FALSE(left.clipped);
    EXPECT_FALSE(right.failure);
    // Clipping is a warning: it sets its own flag and leaves failure empty.
    EXPECT_TRUE(right.clipped);
    EXPECT_FALSE(right.peakLine);

    // The program and rate given here match those in the echoed command, which is what marks the
    // start of a run.
    SweepProgress missing(QStringLiteral("rec_impAsio.exe"), QStringLiteral("44100"));
    missing.feed("\r\nC:\\T\\Rec_imp.win32>rec_impAsio.exe LeftSpeakerImpulseResponse44100.pcm 44100 20 21000 45 "
                 "0:0 0:0\r\n'rec_impAsio.exe' is not recognized as an internal or external command,\r\n"
                 "operable program or batch file.\r\n");
    EXPECT_TRUE(missing.run(Speaker::left).programNotFound);
    EXPECT_FALSE(missing.run(Speaker::right).started);
}

TEST(SweepProgress, SaysARateTheDeviceCouldNotKeepAsSuch)
{
    SweepProgress progress(QStringLiteral("rec_impDS.exe"), QStringLiteral("48000"));
    progress.feed(leftEcho +
                  "Error: The sound stream stopped delivering audio (the host stalled; at a rate other "
                  "than the device's own, try a device or sink running at that rate)\n" +
                  rightEcho + "Error: Output channel 5 does not exist on device #0 (it has 2, numbered from 0)\n");
    // A stalled stream is reworded with the rate from the constructor, and the recorder's own
    // reason follows in brackets. Other errors, like the right speaker's, lose only their "Error:
    // " prefix.
    EXPECT_TRUE(progress.run(Speaker::left).failure->startsWith("the device could not keep 48000 Hz (The sound"));
    EXPECT_EQ(progress.run(Speaker::right).failure,
              QStringLiteral("Output channel 5 does not exist on device #0 (it has 2, numbered from 0)"));
}

TEST(SweepProgress, FollowingAFileReadsOnlyWhatIsNewAndStartsAfreshWhenItIsRewritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("recordSweepOutput.txt");
    auto write = [&path](const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
        file.write(bytes);
    };
    SweepProgress progress(QStringLiteral("rec_impDS.exe"), QStringLiteral("48000"));
    progress.follow(path);
    EXPECT_EQ(progress.fed(), 0) << "no file yet";
    write(leftEcho + "Recording  10%\n", QIODevice::Truncate);
    progress.follow(path);
    EXPECT_EQ(progress.percent(), 10);
    // Appending moves the file through the rest of the left run into the right one, so a single
    // follow has to take in several lines and end at the last percentage, 30.
    write("Recording  20%\n" + rightEcho + "Recording  30%\n", QIODevice::Append);
    progress.follow(path);
    EXPECT_EQ(progress.speaker(), Speaker::right);
    EXPECT_EQ(progress.percent(), 30);
    // The rewritten file is shorter than what was already read, so the old position can't be kept;
    // the right speaker's earlier run must be forgotten too.
    write(leftEcho + "Recording   5%\n", QIODevice::Truncate);
    progress.follow(path);
    EXPECT_EQ(progress.speaker(), Speaker::left);
    EXPECT_EQ(progress.percent(), 5);
    EXPECT_FALSE(progress.run(Speaker::right).started) << "the rewritten file is a new run";
}

namespace {

class PreviousRecordingsTest : public testing::Test {
protected:
    // Members are built before this body runs, so previous exists before the sample folder does.
    PreviousRecordingsTest() { EXPECT_TRUE(QDir(tools.path()).mkpath("drc-3.2.0/sample")); }

    QString path(Speaker speaker) const { return previous.recordingPath(speaker); }

    void write(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    static QByteArray read(const QString &file)
    {
        QFile in(file);
        // The marker text makes a missing file differ from an empty one in a failed comparison.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }

    // Must stay declared before previous, which takes its path while being built; members are
    // initialized in order of declaration.
    QTemporaryDir tools;
    PreviousRecordings previous{tools.path(), QStringLiteral("44100")};
};

} // namespace

TEST_F(PreviousRecordingsTest, AFailedNewFileGivesWayToThePreviousOneAndAGoodOneStays)
{
    EXPECT_TRUE(path(Speaker::left).endsWith("/drc-3.2.0/sample/LeftSpeakerImpulseResponse44100.pcm"));
    write(path(Speaker::left), "old left");
    write(path(Speaker::right), "old right");
    QString problem;
    ASSERT_TRUE(previous.keepAside(problem)) << problem.toStdString();
    EXPECT_FALSE(previous.replaced(Speaker::left)) << "nothing new in place before the run";

    write(path(Speaker::left), "new left");
    write(path(Speaker::right), "new right");
    // The right file counts as replaced once a new one is in place, yet restore still puts the old
    // one back; discard keeps the new left file and drops the copy.
    EXPECT_TRUE(previous.replaced(Speaker::right));
    previous.discard(Speaker::left);
    EXPECT_TRUE(previous.restore(Speaker::right));
    EXPECT_EQ(read(path(Speaker::left)), "new left");
    EXPECT_EQ(read(path(Speaker::right)), "old right");
    EXPECT_EQ(QDir(tools.path() + "/drc-3.2.0/sample").entryList(QDir::Files).size(), 2) << "no copies left over";
}

TEST_F(PreviousRecordingsTest, WithoutAPreviousRecordingAFailedFileGoes)
{
    QString problem;
    ASSERT_TRUE(previous.keepAside(problem));
    EXPECT_FALSE(previous.hadPrevious(Speaker::left));
    write(path(Speaker::left), "silent");
    // With nothing kept aside, restoring means removing the failed file, and that counts as
    // success.
    EXPECT_TRUE(previous.restore(Speaker::left));
    EXPECT_FALSE(QFile::exists(path(Speaker::left)));
}

TEST_F(PreviousRecordingsTest, ARecordingLeftAsideByAKilledRunComesBackFirst)
{
    // The left speaker has only an aside copy, as after a killed run, so that copy becomes the
    // previous recording. The right one has both, and there the current file wins over the stale
    // copy.
    write(previous.asidePath(Speaker::left), "kept aside, never restored");
    write(previous.asidePath(Speaker::right), "stale");
    write(path(Speaker::right), "current right");
    QString problem;
    ASSERT_TRUE(previous.keepAside(problem));
    EXPECT_TRUE(previous.hadPrevious(Speaker::left));
    EXPECT_TRUE(previous.restore(Speaker::left));
    EXPECT_TRUE(previous.restore(Speaker::right));
    EXPECT_EQ(read(path(Speaker::left)), "kept aside, never restored");
    EXPECT_EQ(read(path(Speaker::right)), "current right");
}

TEST_F(PreviousRecordingsTest, ASampleFolderThatRefusesLeavesEverythingInPlace)
{
    write(path(Speaker::left), "old left");
    // A folder with something in it now occupies the right speaker's aside path, so its recording
    // can't be moved there.
    QDir(tools.path()).mkpath(QStringLiteral("drc-3.2.0/sample/RightSpeakerImpulseResponse44100.pcm.previous/x"));
    write(path(Speaker::right), "old right");
    QString problem;
    EXPECT_FALSE(previous.keepAside(problem));
    EXPECT_TRUE(problem.startsWith("RightSpeakerImpulseResponse44100.pcm could not be kept aside in "))
        << problem.toStdString();
    // The left recording must be in place as well, although only the right one was blocked: a
    // refused keepAside may not leave half the pair moved.
    EXPECT_EQ(read(path(Speaker::left)), "old left");
    EXPECT_EQ(read(path(Speaker::right)), "old right");
}

TEST_F(PreviousRecordingsTest, APositionsRecordingsAreKeptAsideApartFromThePairAndComeBackAfterAKilledRun)
{
    // The last argument is the position, which adds "_P3" to the file names and so keeps them
    // apart from the pair in the same folder.
    PreviousRecordings position{tools.path(), QStringLiteral("44100"), QString(), 3};
    EXPECT_TRUE(QDir::fromNativeSeparators(position.recordingPath(Speaker::right))
                    .endsWith("/drc-3.2.0/sample/RightSpeakerImpulseResponse44100_P3.pcm"));
    write(path(Speaker::left), "the pair's left");
    write(position.recordingPath(Speaker::left), "position 3 left");
    QString problem;
    ASSERT_TRUE(position.keepAside(problem)) << problem.toStdString();
    EXPECT_EQ(read(path(Speaker::left)), "the pair's left") << "the pair is not touched";
    EXPECT_EQ(read(position.asidePath(Speaker::left)), "position 3 left");
    // Killed before it could restore: the next start puts the position back.
    EXPECT_EQ(PreviousRecordings::putBackInterrupted(tools.path()), QStringList{"44100"});
    // The put-back needed only the tool folder: it found the aside copy by itself, without the
    // object that made it.
    EXPECT_EQ(read(position.recordingPath(Speaker::left)), "position 3 left");
    EXPECT_FALSE(QFile::exists(position.asidePath(Speaker::left)));
}

TEST(SweepProgress, TheShownPercentMovesWithTimeAndTakesTheRecordersWordWhereItIsAhead)
{
    // With a sweep of 49 seconds, 24500 ms gives 50. Time alone stops at 99, even at 90000 ms; 100
    // needs the recorder's word. The larger value is shown: 40 against 10 at 4900 ms gives 40, and
    // 40 against 60 at 29400 ms gives 60. A negative time gives 0.
    const std::tuple<std::optional<int>, qint64, int> cases[] = {
        {std::nullopt, 0, 0}, {std::nullopt, 24500, 50}, {std::nullopt, 49000, 99}, {std::nullopt, 90000, 99},
        {40, 4900, 40},       {40, 29400, 60},           {100, 1000, 100},          {std::nullopt, -5, 0},
    };
    for (const auto &[recorder, ms, shown] : cases)
        EXPECT_EQ(SweepProgress::shownPercent(recorder, ms, 49), shown) << recorder.value_or(-1) << " at " << ms;
}
