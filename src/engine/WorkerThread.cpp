/*
 * Runs one piece of work on a thread, which wait() must join before start() accepts another.
 */
#include "WorkerThread.h"

#include <cstdio>

WorkerThread::~WorkerThread()
{
    wait();
}

void WorkerThread::start(std::function<void()> work)
{
    if (thread.joinable()) {
        std::fprintf(stderr, "A filter run was started twice; the second start is ignored.\n");
        std::fflush(stderr);
        return;
    }
    thread = std::thread(std::move(work));
}

void WorkerThread::wait()
{
    // A thread cannot join itself.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}
