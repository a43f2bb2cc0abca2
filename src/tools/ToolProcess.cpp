#include "ToolProcess.h"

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
    if (process.waitForFinished(timeLimitMilliseconds) || process.state() == QProcess::NotRunning)
        return Outcome::Finished;
    process.kill();
    process.waitForFinished(10 * 1000);
    return Outcome::TimedOut;
}
