#include "ToolProcess.h"

#include "RunningTools.h"
#include "ToolLifetime.h"

namespace {

// process.kill() alone would end only cmd.exe on Windows and leave the DRC it
// started running.
void endChild(QProcess &process)
{
    RunningTools::endTree(process.processId());
    process.kill();
    process.waitForFinished(10 * 1000);
}

} // namespace

ToolProcess::Outcome ToolProcess::startAndWait(QProcess &process, int timeLimitMilliseconds)
{
    process.setStandardInputFile(QProcess::nullDevice());
    ToolLifetime::start(process);
    if (!process.waitForStarted(60 * 1000)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10 * 1000);
        }
        return Outcome::NotStarted;
    }
    const qint64 processId = process.processId();
    RunningTools::Group *group = RunningTools::threadGroup();
    if (!RunningTools::add(processId) || (group && !group->add(processId))) {
        // The program is on its way out, or the run was cancelled: a tool
        // started now would outlive what waits for it.
        RunningTools::remove(processId);
        endChild(process);
        return Outcome::NotStarted;
    }
    const bool finished = process.waitForFinished(timeLimitMilliseconds) || process.state() == QProcess::NotRunning;
    if (group)
        group->remove(processId);
    RunningTools::remove(processId);
    if (finished)
        return Outcome::Finished;
    endChild(process);
    return Outcome::TimedOut;
}
