#include "measurement/RecorderCommand.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

// The three commands the recorder is given, as their lines read, for both
// speakers, with and without the timing reference.
TEST(RecorderCommand, EachCommandReadsAsTheRecorderTakesIt)
{
    const SweepScript::Choice choice{.toolFolder = QStringLiteral("/t"),
                                     .driverType = std::nullopt,
                                     .rate = QStringLiteral("88200"),
                                     .leftChannel = 2,
                                     .rightChannel = 5,
                                     .inputChannel = 1,
                                     .playbackDevice = 7,
                                     .recordingDevice = 3};
    SweepScript::Choice timed = choice;
    timed.leftTimingReference = true;
    SweepScript::Choice through = choice;
    through.throughFilter = QStringLiteral("SOFT");
    const QString filterPath = ToolFolder::fileSystemPath(QStringLiteral("/t\\ConvolverFilters\\Stereo88200SOFT.wav"));
    using Speaker = ToolFolder::Speaker;
    struct Case {
        const char *name;
        QStringList arguments;
        QString line;
    };
    const Case cases[] = {
        {"left sweep", RecorderCommand::sweepArguments(choice, Speaker::left),
         "rec LeftSpeakerImpulseResponse88200.pcm 88200 20 21000 45 2:7 1:3"},
        {"right sweep", RecorderCommand::sweepArguments(choice, Speaker::right),
         "rec RightSpeakerImpulseResponse88200.pcm 88200 20 21000 45 5:7 1:3"},
        // Both runs are timed by the left channel's reference, the right one too.
        {"right sweep, timed", RecorderCommand::sweepArguments(timed, Speaker::right),
         "rec RightSpeakerImpulseResponse88200.pcm 88200 20 21000 45 5:7 1:3 --timing-reference=2"},
        // Through a filter: the verified file, and the speaker's own channel of the filter.
        {"left sweep through SOFT", RecorderCommand::sweepArguments(through, Speaker::left),
         "rec LeftSpeakerVerified88200SOFT.pcm 88200 20 21000 45 2:7 1:3 \"--prefilter=" + filterPath +
             "\" --prefilter-channel=1"},
        {"right sweep through SOFT", RecorderCommand::sweepArguments(through, Speaker::right),
         "rec RightSpeakerVerified88200SOFT.pcm 88200 20 21000 45 5:7 1:3 \"--prefilter=" + filterPath +
             "\" --prefilter-channel=2"},
        {"left level check", RecorderCommand::levelCheckArguments(timed, Speaker::left, 30), "rec -c 88200 30 2:7 1:3"},
        {"right level check", RecorderCommand::levelCheckArguments(choice, Speaker::right, 12),
         "rec -c 88200 12 5:7 1:3"},
        {"device list", RecorderCommand::listArguments(), "rec -l"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecorderCommand::line(QStringLiteral("rec"), c.arguments), c.line) << c.name;
    // A quoted program path stays one piece of the line.
    EXPECT_EQ(RecorderCommand::line(QStringLiteral("\"C:\\R&D 100%\\rec.exe\""), RecorderCommand::listArguments()),
              "\"C:\\R&D 100%\\rec.exe\" -l");
}
