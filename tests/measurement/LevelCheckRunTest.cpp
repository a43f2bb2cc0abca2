/*
 * Checks the parts of a level check that need no sound device: reading the recorder's output
 * lines, building its arguments and counting down the time. The calls are static and independent
 * of one another, so each test is a table or a pair of direct comparisons.
 */
#include "measurement/LevelCheckRun.h"

#include <gtest/gtest.h>

TEST(LevelCheckRun, ReadsOnlyWholeLevelLines)
{
    struct Case {
        const char *line;
        std::optional<std::pair<double, double>> level;
    };
    // Both numbers and the closing unit have to be present; a line cut off at "rms -2" gives
    // nothing rather than -2.
    const Case cases[] = {
        {"Level: peak -12.3 dBFS, rms -20.1 dBFS", std::pair{-12.3, -20.1}},
        {"Level: peak 0.0 dBFS, rms -3.0 dBFS", std::pair{0.0, -3.0}},
        {"Level: peak -120.0 dBFS, rms -120.0 dBFS", std::pair{-120.0, -120.0}},
        // A line still being written must not show a level it does not have.
        {"Level: peak -12.3 dBFS, rms -2", std::nullopt},
        {"Level: peak -12.3 dBFS", std::nullopt},
        {"Level check: pink noise 20 Hz to 19845 Hz, peak -6.0 dBFS, on channel 1 of device #0 (pulse)", std::nullopt},
        {"Level check ended: interrupted", std::nullopt},
        {"Peak Mic level ( -6.02 dB)", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto level = LevelCheckRun::levelOf(QString::fromLatin1(c.line));
        // Stops the test on a mismatch, because the expected value is read below whenever a level
        // was found.
        ASSERT_EQ(level.has_value(), c.level.has_value()) << c.line;
        if (level) {
            EXPECT_DOUBLE_EQ(level->peakDbfs, c.level->first) << c.line;
            EXPECT_DOUBLE_EQ(level->rmsDbfs, c.level->second) << c.line;
        }
    }
}

TEST(LevelCheckRun, EachSpeakerPlaysOnItsOwnChannelAndTheInputIsTheRecordingOne)
{
    SweepScript::Choice choice;
    choice.rate = QStringLiteral("96000");
    choice.leftChannel = 4;
    choice.rightChannel = 5;
    choice.inputChannel = 1;
    choice.playbackDevice = 3;
    choice.recordingDevice = 7;
    // The last two arguments are channel:device pairs, playback first: 4:3 is channel 4 on device
    // 3. Only the first number changes with the speaker.
    EXPECT_EQ(LevelCheckRun::arguments(choice, ToolFolder::Speaker::left),
              (QStringList{"-c", "96000", "30", "4:3", "1:7"}));
    EXPECT_EQ(LevelCheckRun::arguments(choice, ToolFolder::Speaker::right),
              (QStringList{"-c", "96000", "30", "5:3", "1:7"}));
}

TEST(LevelCheckRun, CountsDownTheWholeCheckAcrossBothTurns)
{
    using Speaker = ToolFolder::Speaker;
    // Each turn lasts 30 seconds and the left one comes first, so its remaining time includes the
    // right one's. Parts of a second round up: 29999 ms leaves 30.001 s, shown as 31. A turn that
    // overruns stays at its end value, 30 or 0.
    const std::tuple<Speaker, qint64, int> cases[] = {
        {Speaker::left, 0, 60},     {Speaker::left, 1, 60},     {Speaker::left, 1000, 59},
        {Speaker::left, 29999, 31}, {Speaker::left, 45000, 30}, {Speaker::right, 0, 30},
        {Speaker::right, 29001, 1}, {Speaker::right, 30000, 0}, {Speaker::right, 90000, 0},
    };
    for (const auto &[speaker, ms, left] : cases)
        EXPECT_EQ(LevelCheckRun::secondsLeft(speaker, ms), left)
            << ToolFolder::speakerName(speaker).toStdString() << " " << ms;
}
