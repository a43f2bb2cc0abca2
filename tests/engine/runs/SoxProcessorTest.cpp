/*
 * Checks the SoX command that merges two mono raw channels into one stereo WAV file, and what
 * happens when it runs. SoxProcessor::commandLine makes the line or refuses,
 * ScriptRunner::runDirect starts it, and a FakeToolFolder stands in for SoX and records each call
 * with its arguments. Most tests therefore look at three things: the result of merge, the recorded
 * calls and the files left in the output folder.
 */
#include "engine/SoxProcessor.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "tools/ScriptRunner.h"
#include "tools/ToolFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Builds the path with backslashes, as the command line takes it. The same file is written through
// outputFolder() with "/", and ToolFolder::fileSystemPath translates where a test compares the two
// forms.
QString rawPath(const FakeToolFolder &tools, const QString &name)
{
    return tools.root() + QStringLiteral("\\ConvolverFilters\\") + name;
}

// Runs SoX as a filter run does; false when the line cannot be made or SoX
// could not be started.
bool merge(const FakeToolFolder &tools, const QString &left, const QString &right, const QString &wav,
           const QString &rate)
{
    // A refused line ends the expression at once, so nothing is started.
    const auto command = SoxProcessor::commandLine(tools.root(), left, right, wav, rate);
    return command && ScriptRunner::runDirect(*command);
}

} // namespace

TEST(SoxProcessor, MergesBothRawFilesDirectly)
{
    // "%", "&" and blanks reach SoX as they are: no interpreter stands between.
    for (const QString &folder : {QStringLiteral("tools"), QStringLiteral("R&D 100% ^x")}) {
        ScopedWorkingDirectory cwd;
        FakeToolFolder tools(folder);
        tools.writeFile(tools.outputFolder() + QStringLiteral("/LeftSpeaker44100SOFT.pcm"));
        tools.writeFile(tools.outputFolder() + QStringLiteral("/RightSpeaker44100SOFT.pcm"));

        const QString left = rawPath(tools, QStringLiteral("LeftSpeaker44100SOFT.pcm"));
        const QString right = rawPath(tools, QStringLiteral("RightSpeaker44100SOFT.pcm"));
        const QString wav = rawPath(tools, QStringLiteral("Stereo44100SOFT.wav"));
        EXPECT_TRUE(merge(tools, left, right, wav, QStringLiteral("44100")));

        const auto calls = tools.calls();
        // An ASSERT, because calls[0] is read below. Exactly one call also shows that the folder
        // name did not split the line into several commands.
        ASSERT_EQ(calls.size(), 1u) << folder.toStdString();
        const QString leftFile = ToolFolder::fileSystemPath(left);
        const QString rightFile = ToolFolder::fileSystemPath(right);
        const QString wavFile = ToolFolder::fileSystemPath(wav);
        EXPECT_EQ(calls[0].tool, "sox.exe");
        // clang-format off
        const QStringList expected{
            "-M",
            "-t", "raw", "-b", "32", "-c", "1", "-e", "floating-point", "-r", "44100", leftFile,
            "-t", "raw", "-b", "32", "-c", "1", "-e", "floating-point", "-r", "44100", rightFile,
            "-t", "wav", "-b", "32", "-e", "floating-point", "-r", "44100", wavFile};
        // clang-format on
        EXPECT_EQ(calls[0].arguments, expected) << folder.toStdString();
        // The raw files are the filter run's to remove once it has checked the WAV file.
        EXPECT_EQ(folderEntries(tools.outputFolder()),
                  (QStringList{"LeftSpeaker44100SOFT.pcm", "RightSpeaker44100SOFT.pcm", "Stereo44100SOFT.wav"}))
            << folder.toStdString();
    }
}

// Quotes are expected even around paths without blanks. Raw files have no header, so type, width,
// channels, encoding and rate stand before each input. The output has no "-c": "-M" makes one
// channel from each mono input, two in all.
TEST(SoxProcessor, CommandLineQuotesEveryPath)
{
    EXPECT_EQ(SoxProcessor::commandLine(QStringLiteral("C:\\Tools"), QStringLiteral("C:\\Tools\\L.pcm"),
                                        QStringLiteral("C:\\Tools\\R.pcm"), QStringLiteral("C:\\Tools\\S.wav"),
                                        QStringLiteral("96000")),
              QStringLiteral("\"C:\\Tools\\sox-14.3.2\\sox.exe\" -M -t raw -b 32 -c 1 -e floating-point -r 96000 "
                             "\"C:\\Tools\\L.pcm\" -t raw -b 32 -c 1 -e floating-point -r 96000 \"C:\\Tools\\R.pcm\" "
                             "-t wav -b 32 -e floating-point -r 96000 \"C:\\Tools\\S.wav\""));
}

TEST(SoxProcessor, AFailedMergeCountsAsRunAndLeavesTheRawFilesAlone)
{
    // SoX ends without a WAV file when a channel is missing, yet the run
    // reports it started and ended: only the check of its file tells.
    struct Case {
        const char *name;
        bool leftPresent;
        // The output folder after the run: just what was there before, with no WAV file added.
        QStringList remaining;
    };
    const Case cases[] = {
        {"only the left raw file", true, {"LeftSpeaker48000SOFT.pcm"}},
        {"no raw file at all", false, {}},
    };
    for (const Case &c : cases) {
        ScopedWorkingDirectory cwd;
        FakeToolFolder tools;
        if (c.leftPresent)
            tools.writeFile(tools.outputFolder() + QStringLiteral("/LeftSpeaker48000SOFT.pcm"));
        // Captured only to keep the messages out of the test log; the text is not checked.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(merge(tools, rawPath(tools, QStringLiteral("LeftSpeaker48000SOFT.pcm")),
                          rawPath(tools, QStringLiteral("RightSpeaker48000SOFT.pcm")),
                          rawPath(tools, QStringLiteral("Stereo48000SOFT.wav")), QStringLiteral("48000")))
            << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(tools.calls().size(), 1u) << c.name;
        EXPECT_EQ(folderEntries(tools.outputFolder()), c.remaining) << c.name;
    }
}

// The double quote in the WAV name would close the quoted argument after "Stereo" and leave the
// rest of the name outside it. The merge must fail with a message before SoX is called, and both
// raw files must still be there.
TEST(SoxProcessor, PathThatCannotStandOnTheCommandLineIsRefused)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    tools.writeFile(tools.outputFolder() + QStringLiteral("/LeftSpeaker44100SOFT.pcm"));
    tools.writeFile(tools.outputFolder() + QStringLiteral("/RightSpeaker44100SOFT.pcm"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(merge(tools, rawPath(tools, QStringLiteral("LeftSpeaker44100SOFT.pcm")),
                       rawPath(tools, QStringLiteral("RightSpeaker44100SOFT.pcm")),
                       rawPath(tools, QStringLiteral("Stereo\" & echo x.wav")), QStringLiteral("44100")));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    // merge is also false when SoX could not be started, so the empty call list is what shows that
    // it never ran.
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_EQ(folderEntries(tools.outputFolder()),
              (QStringList{"LeftSpeaker44100SOFT.pcm", "RightSpeaker44100SOFT.pcm"}));
}
