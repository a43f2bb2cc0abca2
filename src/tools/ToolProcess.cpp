#include "ToolProcess.h"

#include "RunningTools.h"

ToolProcess::Outcome ToolProcess::startAndWait(QProcess &process, int timeLimitMilliseconds)
{
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(60 * 1000)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10 * 1000);
        }
        return Outcome::NotStarted;
    }
    const qint64 processId = process.processId();
    if (!RunningTools::add(processId)) {
        // The program is on its way out: a tool started now would outlive it.
        process.kill();
        process.waitForFinished(10 * 1000);
        return Outcome::NotStarted;
    }
    const bool finished = process.waitForFinished(timeLimitMilliseconds) || process.state() == QProcess::NotRunning;
    RunningTools::remove(processId);
    if (finished)
        return Outcome::Finished;
    process.kill();
    process.waitForFinished(10 * 1000);
    return Outcome::TimedOut;
}
