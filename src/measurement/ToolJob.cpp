#include "ToolJob.h"

#include <QTimer>
#include <chrono>
#include <thread>

ToolJob::ToolJob(QObject *parent) : QObject(parent) {}

ToolJob::~ToolJob()
{
    bridge.close();
    if (running) {
        tools->askToEnd();
        // A tool that ignores the request must not hold the window's end.
        for (int waited = 0; !workDone->load() && waited < cancelGraceMilliseconds; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tools->terminate();
    }
    worker.reset();
}

bool ToolJob::launch(std::function<void(const RunningTools::Group &tools)> work, std::function<void()> done)
{
    if (running)
        return false;
    running = true;
    tools = std::make_shared<RunningTools::Group>();
    workDone = std::make_shared<std::atomic<bool>>(false);
    // The previous job's thread has ended: its last act was the post that
    // cleared `running`.
    worker = std::make_unique<WorkerThread>();
    worker->start([this, work = std::move(work), done = std::move(done), jobTools = tools, finished = workDone] {
        {
            const RunningTools::GroupScope scope(*jobTools);
            work(*jobTools);
        }
        finished->store(true);
        bridge.post([this, done] {
            worker->wait();
            running = false;
            done();
        });
    });
    return true;
}

void ToolJob::cancel()
{
    if (!running)
        return;
    tools->askToEnd();
    // A coarse timer may fire a twentieth early, cutting the grace short.
    QTimer::singleShot(cancelGraceMilliseconds, Qt::PreciseTimer, this, [jobTools = tools, finished = workDone] {
        if (!finished->load())
            jobTools->terminate();
    });
}
