/*
 * Lists the sound devices by running the recorder's list mode as a tool job and parsing the report
 * it leaves. start checks the tool folder first; the job then fills a shared Result, and problemOf
 * turns the report's lines and the parsed lists into one reason. Both the early refusal and the
 * job's end report through finished.
 */
#include "DeviceDiscovery.h"

#include "RecorderProgram.h"
#include "SoundInterfaceParser.h"
#include "settings/Options.h"
#include "tools/ScriptText.h"

#include <memory>

// The checks run from cause to symptom: a missing report, then a missing program, then a failure
// the recorder printed, and the empty lists last. A failed run usually lists no devices either, so
// testing the lists first would hide the real reason.
QString DeviceDiscovery::problemOf(const std::optional<QStringList> &lines, const QString &program,
                                   const QString &recorderFolder, const Result &found)
{
    if (!lines)
        return QStringLiteral("%1 left no device report").arg(program);
    for (const QString &line : *lines) {
        if (RecorderProgram::isProgramNotFound(line))
            return RecorderProgram::notFound(program, recorderFolder);
    }
    for (const QString &line : *lines) {
        if (const auto failure = RecorderProgram::failureOf(line))
            return program + QStringLiteral(": ") + *failure;
    }
    if (found.playback.isEmpty() && found.recording.isEmpty())
        return QStringLiteral("%1 found no sound devices").arg(program);
    if (found.playback.isEmpty())
        return QStringLiteral("%1 found no playback device").arg(program);
    if (found.recording.isEmpty())
        return QStringLiteral("%1 found no recording device").arg(program);
    return {};
}

void DeviceDiscovery::start(const Options &options)
{
    const QString program = RecorderProgram::fileName(options.getDriverType());
    const auto root = options.getRoomCorrectionRootPath();
    // A "%" is carried by the list mode's script; a double quote or a line
    // break by no command line at all.
    const bool carried = root && ScriptText::quotedForScript(RecorderProgram::pathIn(*root, options.getDriverType()));
    if (!root || !carried) {
        Result result;
        result.problem = !root ? QStringLiteral("no tool folder is chosen (Options, Set DRC Application Directory)")
                               : QStringLiteral("the tool folder's name holds a character the recorder's command "
                                                "line cannot carry (\" or a line break)");
        // The refusal is queued, so finished arrives after start has returned, as it does for a
        // caller that connects or updates its state right after the call.
        QMetaObject::invokeMethod(
            this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
        return;
    }
    const QString recorderFolder = RecorderProgram::folderIn(*root);
    // The job writes this result and the closing callback reads it, so both share ownership and it
    // outlives start. The settings are copied into the job, which does not touch options again.
    auto result = std::make_shared<Result>();
    launch(
        [result, root = *root, driver = options.getDriverType(), program, recorderFolder](const RunningTools::Group &) {
            // Without a finished run the report is not read, so a leftover one cannot pass for
            // this run's devices.
            if (!SoundInterfaceParser::runListMode(root, driver)) {
                result->problem = QStringLiteral("%1 did not finish listing the devices").arg(program);
                return;
            }
            const SoundInterfaceParser parser = SoundInterfaceParser::ofExistingReport();
            result->playback = parser.getPlaybackInterfaces();
            result->recording = parser.getRecordingInterfaces();
            // Both lists must be filled before this call, because problemOf looks at them as well
            // as at the lines.
            result->problem = problemOf(RecorderProgram::readLines(SoundInterfaceParser::reportFileName), program,
                                        recorderFolder, *result);
        },
        [this, result] { emit finished(*result); });
}
