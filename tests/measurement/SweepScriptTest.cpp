/*
 * Pins down the script that records the left and then the right speaker, first as text and then by
 * running it against a StandInToolFolder. SweepScript::lines() turns a Choice into five lines:
 * enter the recorder's folder, then record and move the file for each speaker. It returns nothing
 * for a tool folder whose path a script line cannot hold. The tests that run the script compare
 * the recorder calls and the files that end up in the sample folder, and the last test covers the
 * warning about a shared output channel.
 */
#include "measurement/SweepScript.h"

#include "ScopedWorkingDirectory.h"
#include "StandInToolFolder.h"
#include "settings/Options.h"
#include "tools/ScriptRunner.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFile>

#include "QtPrinting.h"
#include <gtest/gtest.h>

TEST(SweepScript, RecordsLeftThenRightAndMovesBoth)
{
    SweepScript::Choice choice;
    choice.toolFolder = QStringLiteral("C:\\Room");
    choice.driverType = InterfaceDriverType::ASIO;
    choice.rate = QStringLiteral("44100");
    choice.leftChannel = 0;
    choice.rightChannel = 1;
    choice.inputChannel = 0;
    choice.playbackDevice = 0;
    choice.recordingDevice = 0;
    // The first line gives up when the recorder's folder cannot be entered, so no later command
    // runs in the wrong place. With /y, move replaces an earlier recording without asking, which
    // would otherwise hold up the script.
    EXPECT_EQ(SweepScript::lines(choice),
              (QStringList{
                  "cd /d \"C:\\Room\\Rec_imp.win32\" & if errorlevel 1 exit /b 1",
                  "rec_impAsio.exe LeftSpeakerImpulseResponse44100.pcm 44100 20 21000 45 0:0 0:0",
                  "move /y LeftSpeakerImpulseResponse44100.pcm \"C:\\Room\\drc-3.2.0\\sample\"",
                  "rec_impAsio.exe RightSpeakerImpulseResponse44100.pcm 44100 20 21000 45 1:0 0:0",
                  "move /y RightSpeakerImpulseResponse44100.pcm \"C:\\Room\\drc-3.2.0\\sample\"",
              }));
}

TEST(SweepScript, CarriesTheChoiceIntoTheRecorderLines)
{
    SweepScript::Choice choice;
    choice.toolFolder = QStringLiteral("/home/me/R&D 100%");
    // Without a driver type the lines call rec_impDS.exe; ASIO in the test above calls
    // rec_impAsio.exe.
    choice.driverType = std::nullopt;
    choice.rate = QStringLiteral("96000");
    // Every number differs, so a mix-up would show. The recorder takes output channel and playback
    // device, then input channel and recording device: 6:12 3:4 for the left speaker, 7:12 3:4 for
    // the right.
    choice.leftChannel = 6;
    choice.rightChannel = 7;
    choice.inputChannel = 3;
    choice.playbackDevice = 12;
    choice.recordingDevice = 4;
    const auto lines = SweepScript::lines(choice);
    // The optional and its size are checked with ASSERT because the at() calls below need both to
    // hold.
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 5);
    // The script writer doubles "%"; the quotes keep "&" and the blank inside the path.
    EXPECT_EQ(lines->at(0), "cd /d \"/home/me/R&D 100%\\Rec_imp.win32\" & if errorlevel 1 exit /b 1");
    EXPECT_EQ(lines->at(1), "rec_impDS.exe LeftSpeakerImpulseResponse96000.pcm 96000 20 21000 45 6:12 3:4");
    EXPECT_EQ(lines->at(2), "move /y LeftSpeakerImpulseResponse96000.pcm \"/home/me/R&D 100%\\drc-3.2.0\\sample\"");
    EXPECT_EQ(lines->at(3), "rec_impDS.exe RightSpeakerImpulseResponse96000.pcm 96000 20 21000 45 7:12 3:4");
    EXPECT_EQ(lines->at(4), "move /y RightSpeakerImpulseResponse96000.pcm \"/home/me/R&D 100%\\drc-3.2.0\\sample\"");
}

TEST(SweepScript, BothRecordLinesTimeThemselvesByTheLeftChannelWhenAsked)
{
    SweepScript::Choice choice;
    choice.toolFolder = QStringLiteral("C:\\Room");
    choice.rate = QStringLiteral("48000");
    choice.leftChannel = 4;
    choice.rightChannel = 5;
    choice.inputChannel = 1;
    choice.playbackDevice = 3;
    choice.recordingDevice = 2;
    // The option names the left output channel in both lines, 4 here, even where the right speaker
    // plays on channel 5. Both runs therefore share one reference.
    choice.leftTimingReference = true;
    const auto lines = SweepScript::lines(choice);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 5);
    EXPECT_EQ(lines->at(1),
              "rec_impDS.exe LeftSpeakerImpulseResponse48000.pcm 48000 20 21000 45 4:3 1:2 --timing-reference=4");
    EXPECT_EQ(lines->at(3),
              "rec_impDS.exe RightSpeakerImpulseResponse48000.pcm 48000 20 21000 45 5:3 1:2 --timing-reference=4");
    EXPECT_EQ(lines->at(2), "move /y LeftSpeakerImpulseResponse48000.pcm \"C:\\Room\\drc-3.2.0\\sample\"");
}

TEST(SweepScript, RefusesAToolFolderAScriptLineCannotCarry)
{
    // A quote would end the quoted path early, and a line feed or carriage return would split the
    // command in two.
    for (const char *root : {"C:\\a\"b", "C:\\a\nb", "C:\\a\rb"}) {
        SweepScript::Choice choice;
        choice.toolFolder = QString::fromLatin1(root);
        choice.rate = QStringLiteral("44100");
        // A refusal shows in two ways, an empty result and a message on the error output, and both
        // are checked.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(SweepScript::lines(choice)) << root;
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << root;
    }
}

TEST(SweepScript, RecordsIntoAToolFolderNamedWithTheInterpretersSpecialCharacters)
{
    ScopedWorkingDirectory cwd;
    // To the command interpreter "&" separates commands, "%" marks variables, "^" escapes and
    // parentheses group, so the name tries them all in one path.
    StandInToolFolder tools(QStringLiteral("R&D 100% (room) ^x"));
    SweepScript::Choice choice;
    choice.toolFolder = Options::normalisedPath(tools.path());
    choice.rate = QStringLiteral("48000");
    // The channels stay at their defaults, which the expected calls show to be left 0, right 1 and
    // input 0.
    choice.playbackDevice = 2;
    choice.recordingDevice = 2;
    const auto lines = SweepScript::lines(choice);
    ASSERT_TRUE(lines);
    ASSERT_TRUE(ScriptRunner::runScript(SweepScript::scriptFileName, *lines, SweepScript::outputFileName));
    EXPECT_EQ(tools.calls(),
              (QStringList{"rec_impDS.exe LeftSpeakerImpulseResponse48000.pcm 48000 20 21000 45 0:2 0:2",
                           "rec_impDS.exe RightSpeakerImpulseResponse48000.pcm 48000 20 21000 45 1:2 0:2"}));
    // The files arrive here only if the move lines cope with the path as well, not just the
    // recorder calls.
    const QDir sample(tools.sampleFolder());
    EXPECT_TRUE(sample.exists("LeftSpeakerImpulseResponse48000.pcm"));
    EXPECT_TRUE(sample.exists("RightSpeakerImpulseResponse48000.pcm"));
}

// Measuring through a filter plays each speaker's sweep through its own
// channel of it, the path whole in one quoted argument whatever the tool
// folder is called, and records into the verified files: the measurement
// of that rate stays as it was.
TEST(SweepScript, MeasuresThroughAFilterIntoTheVerifiedFilesOnly)
{
    ScopedWorkingDirectory cwd;
    StandInToolFolder tools(QStringLiteral("R&D 100% (room) ^x"));
    const QString measured = tools.sampleFolder() + QStringLiteral("/LeftSpeakerImpulseResponse48000.pcm");
    {
        // The inner block closes the file, so its content is on disk before the script runs.
        QFile earlier(measured);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("the measurement");
    }
    SweepScript::Choice choice;
    choice.toolFolder = Options::normalisedPath(tools.path());
    choice.rate = QStringLiteral("48000");
    choice.playbackDevice = 2;
    choice.recordingDevice = 2;
    choice.leftTimingReference = true;
    // The name goes into both the recordings, as in LeftSpeakerVerified48000SOFT.pcm, and the
    // filter file, Stereo48000SOFT.wav.
    choice.throughFilter = QStringLiteral("SOFT");
    const auto lines = SweepScript::lines(choice);
    ASSERT_TRUE(lines);
    ASSERT_TRUE(ScriptRunner::runScript(SweepScript::scriptFileName, *lines, SweepScript::outputFileName));
    // The recorder receives the path in the file system's form, not with the backslashes of the
    // script.
    const QString filter = ToolFolder::fileSystemPath(choice.toolFolder + "\\ConvolverFilters\\Stereo48000SOFT.wav");
    // The filter's channels count from 1, so left is 1 and right is 2, while the output channels
    // in 0:2 and 1:2 count from 0.
    EXPECT_EQ(tools.calls(), (QStringList{"rec_impDS.exe LeftSpeakerVerified48000SOFT.pcm 48000 20 21000 45 0:2 0:2 "
                                          "--timing-reference=0 --prefilter=" +
                                              filter + " --prefilter-channel=1",
                                          "rec_impDS.exe RightSpeakerVerified48000SOFT.pcm 48000 20 21000 45 1:2 0:2 "
                                          "--timing-reference=0 --prefilter=" +
                                              filter + " --prefilter-channel=2"}));
    const QDir sample(tools.sampleFolder());
    EXPECT_TRUE(sample.exists("LeftSpeakerVerified48000SOFT.pcm"));
    EXPECT_TRUE(sample.exists("RightSpeakerVerified48000SOFT.pcm"));
    // An unchanged content proves that neither the recorder nor a move line touched the ordinary
    // measurement.
    QFile kept(measured);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the measurement");
}

TEST(SweepScript, WarnsOfBothSpeakersOnOneOutputChannel)
{
    SweepScript::Choice choice;
    // An empty text means no warning; swapped speakers such as 3 and 2 are fine. A Choice counts
    // channels from 0 but the message from 1, so 0 reads as channel 1 and 5 as channel 6.
    const std::tuple<int, int, const char *> cases[] = {
        {0, 1, ""},
        {3, 2, ""},
        {0, 0,
         "Warning: the left and right speaker are both on output channel 1, so one speaker is measured twice; choose "
         "each speaker's own channel"},
        {5, 5,
         "Warning: the left and right speaker are both on output channel 6, so one speaker is measured twice; choose "
         "each speaker's own channel"},
    };
    for (const auto &[left, right, warning] : cases) {
        choice.leftChannel = left;
        choice.rightChannel = right;
        EXPECT_EQ(SweepScript::choiceWarning(choice).toStdString(), warning) << left << " " << right;
    }
}
