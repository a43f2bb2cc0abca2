#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Runs a list of jobs on threads of their own, as many at once as the slots
// and the free memory allow, a job that waits for another only once that one
// has ended. The filter runs use it for their channels: DRC holds its whole
// pipeline in memory, and a machine pushed into swap would run side by side
// slower than one after the other.
class RunScheduler {
public:
    using Job = size_t;

    // How a job ended, for the progress shown while the others go on.
    struct Ended {
        Job job = 0;
        // False for a job dropped before it started.
        bool ran = false;
        // The time the jobs still running or waiting will take, judged by the
        // ones that ran; none for a dropped job or after a stop.
        std::optional<qint64> timeLeftMs;
    };

    struct Hooks {
        // The job's work, on its own thread, with no lock of the scheduler held.
        std::function<void(Job)> work;
        // Asked with the scheduler's lock held before a waiting job starts:
        // true drops it unstarted. May be empty.
        std::function<bool(Job)> drop;
        // With the scheduler's lock held, once for every job, in the order
        // they end. May be empty.
        std::function<void(const Ended &)> ended;
        // No further job starts once this says so; the waiting ones are dropped.
        std::function<bool()> stopRequested;
    };

    // At most `slotCount` jobs at once; a further job starts only while the free
    // memory (from `availableMemory`, none where unknown) holds `bytesPerJob`
    // more beside the running ones and `headroomBytes`. One job always runs,
    // however tight memory is: one after another never needed more.
    RunScheduler(int slotCount, qint64 bytesPerJob, qint64 headroomBytes,
                 std::function<std::optional<qint64>()> availableMemory);

    // A job to run; with `after`, only once that job has ended (ran or dropped).
    Job add(std::optional<Job> after = std::nullopt);

    // Runs every job added and returns when all have ended.
    void run(const Hooks &hooks);

    // The most jobs that ran at once in the last run().
    int mostAtOnce() const;

    // The time left when jobs that ran took `meanMs` on average,
    // `runningElapsedMs` say how long each running one has run, `waiting`
    // more are still to start and at most `places` run at once.
    static qint64 timeLeft(qint64 meanMs, const std::vector<qint64> &runningElapsedMs, int waiting, int places);

private:
    enum class State { waiting, running, done };
    struct Entry {
        std::optional<Job> after;
        State state = State::waiting;
        std::chrono::steady_clock::time_point started;
    };

    // All with `mutex` held.
    bool dropWaiting(const Hooks &hooks);
    void startWhatFits(const Hooks &hooks, std::vector<std::thread> &threads);
    bool roomForAnother() const;
    void reportEnd(const Hooks &hooks, Job job, bool ran);

    int slotCount;
    qint64 bytesPerJob;
    qint64 headroomBytes;
    std::function<std::optional<qint64>()> availableMemory;
    std::vector<Entry> entries;
    mutable std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    qint64 ranMs = 0;
    int ran = 0;
};
