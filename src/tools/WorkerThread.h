#pragma once

#include <functional>
#include <thread>

// The one thread a filter run works on. It is started once; wait() (and the
// destructor) block until the work has ended, so an owner that waits before
// its other members go away never leaves the work running on freed state.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Runs `work` on a new thread and returns at once. A second start is
    // refused with a diagnostic: each run runs once.
    void start(std::function<void()> work);
    void wait();

private:
    std::thread thread;
};
