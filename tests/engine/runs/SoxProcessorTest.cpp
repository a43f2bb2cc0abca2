#include "engine/SoxProcessor.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "settings/Options.h"
#include "tools/ToolFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString rawPath(const FakeToolFolder &tools, const QString &name)
{
    return tools.root() + QStringLiteral("\\ConvolverFilters\\") + name;
}

} // namespace

TEST(SoxProcessor, MergesBothRawFilesDirectlyAndDeletesThem)
{
    // "%", "&" and blanks reach SoX as they are: no interpreter stands between.
    for (const QString &folder : {QStringLiteral("tools"), QStringLiteral("R&D 100% ^x")}) {
        ScopedWorkingDirectory cwd;
        FakeToolFolder tools(folder);
        Options options;
        tools.useIn(options);
        tools.writeFile(tools.outputFolder() + QStringLiteral("/LeftSpeaker44100SOFT.pcm"));
        tools.writeFile(tools.outputFolder() + QStringLiteral("/RightSpeaker44100SOFT.pcm"));

        const QString left = rawPath(tools, QStringLiteral("LeftSpeaker44100SOFT.pcm"));
        const QString right = rawPath(tools, QStringLiteral("RightSpeaker44100SOFT.pcm"));
        const QString wav = rawPath(tools, QStringLiteral("Stereo44100SOFT.wav"));
        EXPECT_TRUE(SoxProcessor(options).createWavFromRawPcm(left, right, wav, QStringLiteral("44100"), true));

        const auto calls = tools.calls();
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
        EXPECT_EQ(folderEntries(tools.outputFolder()), QStringList{"Stereo44100SOFT.wav"}) << folder.toStdString();
    }
}

TEST(SoxProcessor, CommandLineQuotesEveryPath)
{
    EXPECT_EQ(SoxProcessor::commandLine(QStringLiteral("C:\\Tools"), QStringLiteral("C:\\Tools\\L.pcm"),
                                        QStringLiteral("C:\\Tools\\R.pcm"), QStringLiteral("C:\\Tools\\S.wav"),
                                        QStringLiteral("96000")),
              QStringLiteral("\"C:\\Tools\\sox-14.3.2\\sox.exe\" -M -t raw -b 32 -c 1 -e floating-point -r 96000 "
                             "\"C:\\Tools\\L.pcm\" -t raw -b 32 -c 1 -e floating-point -r 96000 \"C:\\Tools\\R.pcm\" "
                             "-t wav -b 32 -e floating-point -r 96000 \"C:\\Tools\\S.wav\""));
}

TEST(SoxProcessor, RawFilesAfterAFailedMerge)
{
    struct Case {
        const char *name;
        bool leftPresent;
        bool deleteRaw;
        QStringList remaining;
    };
    const Case cases[] = {
        {"only the left raw file: it is deleted all the same", true, true, {}},
        {"deletion not asked for", true, false, {"LeftSpeaker48000SOFT.pcm"}},
        {"no raw file at all", false, true, {}},
    };
    for (const Case &c : cases) {
        ScopedWorkingDirectory cwd;
        FakeToolFolder tools;
        Options options;
        tools.useIn(options);
        if (c.leftPresent)
            tools.writeFile(tools.outputFolder() + QStringLiteral("/LeftSpeaker48000SOFT.pcm"));
        testing::internal::CaptureStderr();
        EXPECT_TRUE(SoxProcessor(options).createWavFromRawPcm(
            rawPath(tools, QStringLiteral("LeftSpeaker48000SOFT.pcm")),
            rawPath(tools, QStringLiteral("RightSpeaker48000SOFT.pcm")),
            rawPath(tools, QStringLiteral("Stereo48000SOFT.wav")), QStringLiteral("48000"), c.deleteRaw))
            << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(tools.calls().size(), 1u) << c.name;
        EXPECT_EQ(folderEntries(tools.outputFolder()), c.remaining) << c.name;
    }
}

TEST(SoxProcessor, PathThatCannotStandOnTheCommandLineIsRefused)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    Options options;
    tools.useIn(options);
    tools.writeFile(tools.outputFolder() + QStringLiteral("/LeftSpeaker44100SOFT.pcm"));
    tools.writeFile(tools.outputFolder() + QStringLiteral("/RightSpeaker44100SOFT.pcm"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(SoxProcessor(options).createWavFromRawPcm(rawPath(tools, QStringLiteral("LeftSpeaker44100SOFT.pcm")),
                                                           rawPath(tools, QStringLiteral("RightSpeaker44100SOFT.pcm")),
                                                           rawPath(tools, QStringLiteral("Stereo\" & echo x.wav")),
                                                           QStringLiteral("44100"), true));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_EQ(folderEntries(tools.outputFolder()),
              (QStringList{"LeftSpeaker44100SOFT.pcm", "RightSpeaker44100SOFT.pcm"}));
}
