/*
 * Starts one std::thread for the given work and joins it in wait().
 */
#include "WorkerThread.h"
#include "Diagnostics.h"

#include <cstdio>

WorkerThread::~WorkerThread()
{
    wait();
}

void WorkerThread::start(std::function<void()> work)
{
    if (thread.joinable()) {
        Diagnostics::report(QStringLiteral("A filter run was started twice; the second start is ignored."));
        return;
    }
    thread = std::thread(std::move(work));
}

void WorkerThread::wait()
{
    // A thread cannot join itself, so a call from the work returns without waiting.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}
