// How the scheduler shares the machine between jobs: slots, the memory
// budget, a stop, jobs that wait for another, and the time left.
#include "engine/RunScheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 mib = 1024 * 1024;

// Everything one run() told, in the order it told it.
struct Log {
    std::mutex mutex;
    std::vector<RunScheduler::Job> worked;
    std::vector<RunScheduler::Ended> ended;
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    void work(RunScheduler::Job job)
    {
        const int at = ++now;
        for (int seen = most.load(); at > seen && !most.compare_exchange_weak(seen, at);) {
        }
        {
            std::lock_guard lock(mutex);
            worked.push_back(job);
        }
        // Long enough for the others that may run beside it to start.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --now;
    }

    RunScheduler::Hooks hooks(std::function<bool()> stop = [] { return false; })
    {
        RunScheduler::Hooks h;
        h.work = [this](RunScheduler::Job job) { work(job); };
        h.ended = [this](const RunScheduler::Ended &e) { ended.push_back(e); };
        h.stopRequested = std::move(stop);
        return h;
    }

    std::vector<RunScheduler::Job> endOrder() const
    {
        std::vector<RunScheduler::Job> order;
        for (const auto &e : ended)
            order.push_back(e.job);
        return order;
    }
};

} // namespace

TEST(RunScheduler, RunsAsManyAtOnceAsSlotsAndMemoryAllow)
{
    const qint64 need = 100 * mib;
    const qint64 headroom = 50 * mib;
    struct Case {
        const char *name;
        int slots;
        std::optional<qint64> available;
        int jobs;
        int atOnce;
    };
    const Case cases[] = {
        {"slots bound, memory unknown", 3, std::nullopt, 6, 3},
        {"fewer jobs than slots", 8, std::nullopt, 2, 2},
        {"one slot: one after another", 1, 10000 * mib, 4, 1},
        {"memory for two", 8, 2 * need + headroom, 6, 2},
        {"memory for three and a half", 8, 3 * need + headroom + need / 2, 6, 3},
        {"memory for none still runs one", 8, need / 2, 3, 1},
        {"a zero slot count means one", 0, std::nullopt, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunScheduler scheduler(c.slots, need, headroom, [&c] { return c.available; });
        for (int i = 0; i < c.jobs; ++i)
            scheduler.add();
        Log log;
        scheduler.run(log.hooks());
        EXPECT_EQ(scheduler.mostAtOnce(), c.atOnce);
        EXPECT_LE(log.most.load(), c.atOnce);
        EXPECT_EQ(log.worked.size(), static_cast<size_t>(c.jobs));
        EXPECT_EQ(log.ended.size(), static_cast<size_t>(c.jobs));
    }
}

TEST(RunScheduler, AStopDropsTheWaitingJobsAndLetsTheRunningOnesEnd)
{
    struct Case {
        const char *name;
        int slots;
        // The job whose work asks for the stop.
        RunScheduler::Job stopper;
        std::vector<RunScheduler::Job> worked;
    };
    const Case cases[] = {
        {"one after another, stopped in the first", 1, 0, {0}},
        {"one after another, stopped in the second", 1, 1, {0, 1}},
        {"two at once, stopped in the first", 2, 0, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunScheduler scheduler(c.slots, 1, 0, {});
        for (int i = 0; i < 5; ++i)
            scheduler.add();
        Log log;
        std::atomic<bool> stop{false};
        auto hooks = log.hooks([&stop] { return stop.load(); });
        // Timing alone must not decide the case: the stopper asks for the stop
        // only once every job meant to run beside it has started, and a job
        // started beside the stopper ends only after the stop was asked, so
        // no job can end early and let a waiting one in.
        auto waitFor = [](const std::function<bool()> &ready) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ready() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        hooks.work = [&](RunScheduler::Job job) {
            if (job == c.stopper) {
                const int beside = static_cast<int>(c.worked.size()) - 1 - c.stopper;
                waitFor([&] { return log.now.load() >= beside; });
                stop = true;
            } else if (job > c.stopper) {
                ++log.now;
                waitFor([&] { return stop.load(); });
                --log.now;
            }
            log.work(job);
        };
        scheduler.run(hooks);
        std::sort(log.worked.begin(), log.worked.end());
        EXPECT_EQ(log.worked, c.worked);
        ASSERT_EQ(log.ended.size(), 5u);
        for (const auto &e : log.ended) {
            const bool worked = std::find(c.worked.begin(), c.worked.end(), e.job) != c.worked.end();
            EXPECT_EQ(e.ran, worked) << e.job;
            // No estimate once stopped.
            if (!worked || e.job == c.stopper) {
                EXPECT_FALSE(e.timeLeftMs) << e.job;
            }
        }
    }
}

TEST(RunScheduler, JobsEndInTheOrderTheyFinishAndAWaitingJobStartsAfterItsOwn)
{
    struct Case {
        const char *name;
        int slots;
        // Per job: the job it waits for, if any.
        std::vector<std::optional<RunScheduler::Job>> after;
        // Per job: dropped when it is about to start.
        std::vector<bool> dropped;
        std::vector<RunScheduler::Job> workOrder;
    };
    const Case cases[] = {
        {"a chain runs one after another", 4, {std::nullopt, 0, 1}, {false, false, false}, {0, 1, 2}},
        {"backwards chain", 4, {2, 0, std::nullopt}, {false, false, false}, {2, 0, 1}},
        {"a dropped job still lets its follower start", 1, {std::nullopt, 0, 1}, {false, true, false}, {0, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunScheduler scheduler(c.slots, 1, 0, {});
        for (const auto &after : c.after)
            scheduler.add(after);
        Log log;
        auto hooks = log.hooks();
        hooks.drop = [&](RunScheduler::Job job) { return c.dropped[job]; };
        scheduler.run(hooks);
        EXPECT_EQ(log.worked, c.workOrder);
        // Each ran job ends before its follower starts, so the ends follow the work.
        std::vector<RunScheduler::Job> ranEnds;
        for (const auto &e : log.ended)
            if (e.ran)
                ranEnds.push_back(e.job);
        EXPECT_EQ(ranEnds, c.workOrder);
        EXPECT_EQ(log.ended.size(), c.after.size());
    }
}

TEST(RunScheduler, TheJobThatFinishesFirstIsReportedFirst)
{
    RunScheduler scheduler(2, 1, 0, {});
    scheduler.add();
    scheduler.add();
    Log log;
    std::atomic<bool> secondDone{false};
    auto hooks = log.hooks();
    // The first job holds on until the second has done its work.
    hooks.work = [&](RunScheduler::Job job) {
        if (job == 0)
            while (!secondDone.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            secondDone = true;
    };
    scheduler.run(hooks);
    EXPECT_EQ(log.endOrder(), (std::vector<RunScheduler::Job>{1, 0}));
    for (const auto &e : log.ended) {
        EXPECT_TRUE(e.ran);
        EXPECT_TRUE(e.timeLeftMs);
    }
    EXPECT_EQ(*log.ended.back().timeLeftMs, 0);
}

TEST(RunScheduler, TimeLeftFollowsThePlacesThatFreeUp)
{
    struct Case {
        const char *name;
        qint64 mean;
        std::vector<qint64> runningElapsed;
        int waiting;
        int places;
        qint64 left;
    };
    const Case cases[] = {
        {"nothing left", 5000, {}, 0, 10, 0},
        {"side by side: the slowest running one", 5000, {4000, 1000, 2500}, 0, 10, 4000},
        {"running longer than the mean", 5000, {7000}, 0, 1, 0},
        {"one after another", 5000, {2000}, 3, 1, 3000 + 3 * 5000},
        {"the right channel after the left one", 6000, {}, 1, 1, 6000},
        {"waiting ones take the first free places", 4000, {3000, 1000}, 3, 2, 1000 + 4000 + 4000},
        {"free places are taken at once", 4000, {1000}, 2, 3, 4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunScheduler::timeLeft(c.mean, c.runningElapsed, c.waiting, c.places), c.left);
    }
}
