/*
 * Turns the chosen rate, channels and devices into argument lists for the recorder, and joins a
 * list with the program into one line. The sweep and the level check share two helpers, which pick
 * the speaker's output channel and write a channel together with its device. Joining adds no
 * quotes, so whatever may hold a blank has to arrive quoted, as the sweep's filter option does.
 */
#include "RecorderCommand.h"

#include "tools/ScriptText.h"

namespace {

int outputChannelOf(const SweepScript::Choice &choice, ToolFolder::Speaker speaker)
{
    return speaker == ToolFolder::Speaker::left ? choice.leftChannel : choice.rightChannel;
}

QString channelOnDevice(int channel, int device)
{
    // Channel first, device second: channel 2 on device 5 becomes "2:5".
    return QStringLiteral("%1:%2").arg(channel).arg(device);
}

} // namespace

QStringList RecorderCommand::sweepArguments(const SweepScript::Choice &choice, ToolFolder::Speaker speaker)
{
    QStringList arguments{ToolFolder::recordingFileName(speaker, choice.rate, choice.throughFilter),
                          choice.rate,
                          QStringLiteral("20"),
                          QStringLiteral("21000"),
                          QStringLiteral("45"),
                          channelOnDevice(outputChannelOf(choice, speaker), choice.playbackDevice),
                          channelOnDevice(choice.inputChannel, choice.recordingDevice)};
    // The reference is the left output channel whichever speaker is swept, so both sweeps name the
    // same one.
    if (choice.leftTimingReference)
        arguments << QStringLiteral("--timing-reference=%1").arg(choice.leftChannel);
    if (!choice.throughFilter.isEmpty()) {
        // The whole option in quotes: the recorder sees the path as one
        // argument, blanks, "&" and all.
        const auto filter = ScriptText::quotedForScript(QStringLiteral("--prefilter=") +
                                                        ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(
                                                            choice.toolFolder, choice.rate, choice.throughFilter)));
        // A list that succeeds has at least seven entries, so an empty one is a clear refusal. It
        // must be tested before line(), which would turn it into the bare program name.
        if (!filter)
            return {};
        // This number follows the speaker, not the output channel chosen on the device: the right
        // speaker takes 2 even when it plays on channel 4.
        arguments << *filter
                  << QStringLiteral("--prefilter-channel=%1").arg(speaker == ToolFolder::Speaker::left ? 1 : 2);
    }
    return arguments;
}

QStringList RecorderCommand::levelCheckArguments(const SweepScript::Choice &choice, ToolFolder::Speaker speaker,
                                                 int seconds)
{
    return {QStringLiteral("-c"), choice.rate, QString::number(seconds),
            channelOnDevice(outputChannelOf(choice, speaker), choice.playbackDevice),
            channelOnDevice(choice.inputChannel, choice.recordingDevice)};
}

QStringList RecorderCommand::listArguments()
{
    return {QStringLiteral("-l")};
}

QString RecorderCommand::line(const QString &program, const QStringList &arguments)
{
    return (QStringList{program} + arguments).join(QLatin1Char(' '));
}
