/*
 * Starts queued jobs on threads of their own and blocks the caller until each has run or been
 * dropped. run() loops with the mutex held: it drops waiting jobs, starts those that slots, memory
 * and predecessors permit, then sleeps on `changed` until a job's thread signals its end or 200 ms
 * pass. Entries, counters and timings are shared with the job threads, which take the mutex once
 * their work is done.
 */
#include "RunScheduler.h"

#include <algorithm>
#include <queue>
#include <thread>

namespace {

qint64 msSince(std::chrono::steady_clock::time_point then, std::chrono::steady_clock::time_point now)
{
    return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count());
}

} // namespace

RunScheduler::RunScheduler(int slotCount, qint64 bytesPerJob, qint64 headroomBytes,
                           std::function<std::optional<qint64>()> availableMemory)
    : slotCount(std::max(1, slotCount)), bytesPerJob(bytesPerJob), headroomBytes(headroomBytes),
      availableMemory(std::move(availableMemory))
{
}

RunScheduler::Job RunScheduler::add(std::optional<Job> after)
{
    std::lock_guard lock(mutex);
    entries.push_back({after, State::waiting, {}});
    return entries.size() - 1;
}

int RunScheduler::mostAtOnce() const
{
    std::lock_guard lock(mutex);
    return most;
}

void RunScheduler::run(const Hooks &hooks)
{
    std::vector<std::thread> threads;
    std::unique_lock lock(mutex);
    // Only the statistics start afresh: jobs finished by an earlier run() stay done and are not
    // run again.
    most = 0;
    ranMs = 0;
    ran = 0;
    for (;;) {
        const bool anyWaiting = dropWaiting(hooks);
        if (!anyWaiting && running == 0)
            break;
        startWhatFits(hooks, threads);
        // Memory is looked at again now and then, as other programs give it back.
        changed.wait_for(lock, std::chrono::milliseconds(200));
    }
    lock.unlock();
    for (std::thread &thread : threads)
        thread.join();
}

bool RunScheduler::dropWaiting(const Hooks &hooks)
{
    bool anyWaiting = false;
    for (Job job = 0; job < entries.size(); ++job) {
        if (entries[job].state != State::waiting)
            continue;
        if (hooks.stopRequested() || (hooks.drop && hooks.drop(job))) {
            // A dropped job counts as done, so jobs naming it in `after` become free to start.
            entries[job].state = State::done;
            reportEnd(hooks, job, false);
            continue;
        }
        anyWaiting = true;
    }
    return anyWaiting;
}

void RunScheduler::startWhatFits(const Hooks &hooks, std::vector<std::thread> &threads)
{
    for (Job job = 0; job < entries.size(); ++job) {
        Entry &entry = entries[job];
        if (entry.state != State::waiting || hooks.stopRequested())
            continue;
        if (entry.after && entries[*entry.after].state != State::done)
            continue;
        // Slots and memory are the same for each job, so when this one does not fit, no later one
        // would.
        if (running >= slotCount || !roomForAnother())
            break;
        entry.state = State::running;
        entry.started = std::chrono::steady_clock::now();
        ++running;
        most = std::max(most, running);
        // `hooks` may be captured by reference because run() joins these threads before it
        // returns.
        threads.emplace_back([this, &hooks, job] {
            hooks.work(job);
            std::lock_guard guard(mutex);
            reportEnd(hooks, job, true);
            entries[job].state = State::done;
            --running;
            changed.notify_all();
        });
    }
}

bool RunScheduler::roomForAnother() const
{
    if (running == 0)
        return true;
    const auto available = availableMemory ? availableMemory() : std::nullopt;
    // Running jobs may not have taken all their memory yet, so their full need is set aside again.
    // With 2 running, 1000 bytes per job and 500 headroom, a third needs 3500 available.
    return !available || *available - running * bytesPerJob >= bytesPerJob + headroomBytes;
}

void RunScheduler::reportEnd(const Hooks &hooks, Job job, bool ranToEnd)
{
    Ended ended{job, ranToEnd, std::nullopt};
    if (ranToEnd) {
        const auto now = std::chrono::steady_clock::now();
        ranMs += msSince(entries[job].started, now);
        ++ran;
        std::vector<qint64> runningElapsed;
        int waiting = 0;
        for (Job other = 0; other < entries.size(); ++other) {
            // The ending job is still marked running here, hence the exclusion.
            if (other != job && entries[other].state == State::running)
                runningElapsed.push_back(msSince(entries[other].started, now));
            waiting += entries[other].state == State::waiting ? 1 : 0;
        }
        if (!hooks.stopRequested())
            ended.timeLeftMs = timeLeft(ranMs / ran, runningElapsed, waiting, std::max(1, most));
    }
    if (hooks.ended)
        hooks.ended(ended);
}

// With a mean of 10, elapsed times 4 and 12, one waiting job and 2 places, the places free up at 6
// and 0; the waiting job takes the 0 and ends at 10, which is the result.
qint64 RunScheduler::timeLeft(qint64 meanMs, const std::vector<qint64> &runningElapsedMs, int waiting, int places)
{
    // When each place becomes free, earliest first; the waiting jobs take
    // them in turn.
    std::priority_queue<qint64, std::vector<qint64>, std::greater<>> free;
    for (qint64 elapsed : runningElapsedMs)
        free.push(std::max<qint64>(0, meanMs - elapsed));
    while (static_cast<int>(free.size()) < std::max(1, places))
        free.push(0);
    for (int i = 0; i < waiting; ++i) {
        const qint64 next = free.top();
        free.pop();
        free.push(next + meanMs);
    }
    qint64 last = 0;
    for (; !free.empty(); free.pop())
        last = free.top();
    return last;
}
