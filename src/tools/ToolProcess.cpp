/*
 * Starts a child process, registers its id where a stop can reach it, and waits for it up to a
 * time limit. startAndWait() leaves starting and registering to Started, whose destructor takes
 * the id out again on every way out. The id stays 0 until the child has started, and the
 * destructor takes 0 as nothing registered.
 */
#include "ToolProcess.h"

#include "ToolLifetime.h"

ToolProcess::Started::Started(QProcess &process) : process(process)
{
    ToolLifetime::start(process);
    if (!process.waitForStarted(60 * 1000)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10 * 1000);
        }
        return;
    }
    processId = process.processId();
    group = RunningTools::threadGroup();
    if (!RunningTools::add(processId) || (group && !group->add(processId))) {
        end();
        state = How::refused;
        return;
    }
    state = How::running;
}

ToolProcess::Started::~Started()
{
    if (processId == 0)
        return;
    if (group)
        group->remove(processId);
    RunningTools::remove(processId);
}

void ToolProcess::Started::end()
{
    // process.kill() alone would end only cmd.exe on Windows and leave the DRC
    // it started running.
    RunningTools::endTree(processId);
    process.kill();
    process.waitForFinished(10 * 1000);
}

ToolProcess::Outcome ToolProcess::startAndWait(QProcess &process, int timeLimitMilliseconds)
{
    process.setStandardInputFile(QProcess::nullDevice());
    Started started(process);
    if (started.how() != Started::How::running)
        return Outcome::NotStarted;
    // waitForFinished() also returns false for a child that had ended before the call, so the
    // state tells that case from a timeout.
    if (process.waitForFinished(timeLimitMilliseconds) || process.state() == QProcess::NotRunning)
        return Outcome::Finished;
    started.end();
    return Outcome::TimedOut;
}
