/*
 * Checks how ToolFolder names the recording of one speaker, rate and position, and how its lister
 * pairs such files on disk. The lister runs on a temporary folder laid out like the tool folder,
 * where near misses lie beside the files it must find.
 */
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Speaker = ToolFolder::Speaker;

TEST(PositionFilesTest, NamesFollowTheCombinedRecordingsName)
{
    EXPECT_EQ(ToolFolder::positionFileName(Speaker::left, "44100", 1), "LeftSpeakerImpulseResponse44100_P1.pcm");
    EXPECT_EQ(ToolFolder::positionFileName(Speaker::right, "96000", 9), "RightSpeakerImpulseResponse96000_P9.pcm");
    EXPECT_EQ(ToolFolder::positionFile("C:\\q", Speaker::left, "48000", 3),
              "C:\\q\\drc-3.2.0\\sample\\LeftSpeakerImpulseResponse48000_P3.pcm");
}

// Each file written where it is named, so the lister finds them as the
// recording leaves them.
TEST(PositionFilesTest, ListsThePositionsPresentForOneRateOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString sample = root.path() + "/drc-3.2.0/sample";
    ASSERT_TRUE(QDir().mkpath(sample));
    // A failed assertion in here leaves only the lambda; the test itself goes on.
    const auto touch = [&](const QString &name) {
        QFile file(sample + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1234");
    };
    touch("LeftSpeakerImpulseResponse44100_P1.pcm");
    touch("RightSpeakerImpulseResponse44100_P1.pcm");
    touch("RightSpeakerImpulseResponse44100_P4.pcm");
    touch("LeftSpeakerImpulseResponse48000_P2.pcm");                                // another rate
    touch("LeftSpeakerImpulseResponse44100.pcm");                                   // the combined pair is no position
    touch("LeftSpeakerImpulseResponse44100_P10.pcm");                               // beyond the last position
    // Accepting any entry with a matching name would add position 2 to the result.
    ASSERT_TRUE(QDir().mkpath(sample + "/LeftSpeakerImpulseResponse44100_P2.pcm")); // a folder

    // Seven entries were made, yet just positions 1 and 4 count. The size is asserted because the
    // lines below index the list.
    const QList<ToolFolder::PositionFiles> found = ToolFolder::positionFiles(root.path(), "44100");
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].position, 1);
    EXPECT_TRUE(found[0].complete());
    EXPECT_EQ(found[0].left, ToolFolder::positionFile(root.path(), Speaker::left, "44100", 1));
    EXPECT_TRUE(found[0].leftRecorded.isValid());
    EXPECT_TRUE(found[0].rightRecorded.isValid());
    EXPECT_EQ(found[1].position, 4);
    EXPECT_FALSE(found[1].complete());
    // A position with one speaker recorded is still listed; the absent side has an empty path and
    // an invalid time.
    EXPECT_TRUE(found[1].left.isEmpty());
    EXPECT_FALSE(found[1].leftRecorded.isValid());
    EXPECT_EQ(found[1].right, ToolFolder::positionFile(root.path(), Speaker::right, "44100", 4));

    EXPECT_TRUE(ToolFolder::positionFiles(root.path(), "88200").isEmpty());
}

} // namespace
