#include "SweepScript.h"

#include "RecorderCommand.h"
#include "RecorderProgram.h"
#include "tools/ScriptText.h"
#include "tools/ToolFolder.h"

QString SweepScript::leftImpulseFile(const QString &rate)
{
    return ToolFolder::impulseFileName(ToolFolder::Speaker::left, rate);
}

QString SweepScript::rightImpulseFile(const QString &rate)
{
    return ToolFolder::impulseFileName(ToolFolder::Speaker::right, rate);
}

std::optional<QStringList> SweepScript::lines(const Choice &choice)
{
    // A folder named "R&D" must not split the "cd" line into two commands, and
    // "cd /d" also changes the drive when the tool folder is on another one.
    // A script that cannot reach the recorder's folder ends there.
    const auto recorderFolder = ScriptText::changeFolderLine(RecorderProgram::folderIn(choice.toolFolder));
    const auto sampleFolder = ScriptText::quotedForScript(choice.toolFolder + ToolFolder::drcSampleFolder);
    if (!recorderFolder || !sampleFolder)
        return std::nullopt;
    const QString program = RecorderProgram::fileName(choice.driverType);
    QStringList lines{*recorderFolder};
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
        const QStringList arguments = RecorderCommand::sweepArguments(choice, speaker);
        if (arguments.isEmpty())
            return std::nullopt;
        lines << RecorderCommand::line(program, arguments)
              << QStringLiteral("move /y ") +
                     ToolFolder::recordingFileName(speaker, choice.rate, choice.throughFilter) + QLatin1Char(' ') +
                     *sampleFolder;
    }
    return lines;
}

QString SweepScript::choiceWarning(const Choice &choice)
{
    if (choice.leftChannel != choice.rightChannel)
        return QString();
    return QStringLiteral("Warning: the left and right speaker are both on output channel %1, so one speaker is "
                          "measured twice; choose each speaker's own channel")
        .arg(choice.leftChannel + 1);
}
