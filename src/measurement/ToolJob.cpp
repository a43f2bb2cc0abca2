#include "ToolJob.h"

#include <QTimer>
#include <chrono>

ToolJob::ToolJob(QObject *parent) : QObject(parent) {}

ToolJob::~ToolJob()
{
    if (thread.joinable()) {
        stop->request();
        // A tool that ignores the request must not hold the window's end.
        for (int waited = 0; !workDone->load() && waited < cancelGraceMilliseconds; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop->force();
    }
    join();
}

void ToolJob::join()
{
    if (thread.joinable())
        thread.join();
}

bool ToolJob::launch(std::function<void(const ToolStop &stop)> work, std::function<void()> done)
{
    if (running)
        return false;
    join();
    running = true;
    stop = std::make_shared<ToolStop>();
    workDone = std::make_shared<std::atomic<bool>>(false);
    thread = std::thread([this, work = std::move(work), done = std::move(done), jobStop = stop, finished = workDone] {
        {
            const ToolStop::Scope scope(*jobStop);
            work(*jobStop);
        }
        finished->store(true);
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                join();
                running = false;
                done();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ToolJob::cancel()
{
    if (!running)
        return;
    stop->request();
    QTimer::singleShot(cancelGraceMilliseconds, this, [jobStop = stop, finished = workDone] {
        if (!finished->load())
            jobStop->force();
    });
}
