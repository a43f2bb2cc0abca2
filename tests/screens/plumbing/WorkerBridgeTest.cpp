#include "tools/WorkerBridge.h"
#include "EventWait.h"

#include <QApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(WorkerBridge, PostsFromAWorkerRunOnTheGuiThreadInOrder)
{
    QObject tab;
    WorkerBridge bridge(tab);
    std::vector<int> applied;
    std::vector<QThread *> threads;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            bridge.post([&, i] {
                applied.push_back(i);
                threads.push_back(QThread::currentThread());
            });
    });
    worker.join();
    // Nothing is applied until the GUI thread gets to it.
    EXPECT_TRUE(applied.empty());
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 100; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(applied[i], i);
    for (QThread *thread : threads)
        EXPECT_EQ(thread, tab.thread());
}

TEST(WorkerBridge, OnTheGuiThreadPostsAndQuestionsAreAnsweredAtOnce)
{
    QObject tab;
    WorkerBridge bridge(tab);
    int applied = 0;
    bridge.post([&] { ++applied; });
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(bridge.ask<int>([] { return 7; }, -1), 7);
}

TEST(WorkerBridge, AQuestionIsAnsweredOnTheGuiThreadWhenItIsAsked)
{
    QObject tab;
    WorkerBridge bridge(tab);
    int ticked = 1;
    std::atomic<int> answer = -1;
    QThread *answeredOn = nullptr;
    std::thread worker([&] {
        answer = bridge.ask<int>(
            [&] {
                answeredOn = QThread::currentThread();
                return ticked;
            },
            -1);
    });
    // The worker waits for the GUI thread; a change made before the GUI
    // thread answers is what the worker hears.
    QThread::msleep(20);
    EXPECT_EQ(answer, -1);
    ticked = 2;
    ASSERT_TRUE(waitUntil([&] { return answer != -1; }));
    worker.join();
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(answeredOn, tab.thread());
}

TEST(WorkerBridge, ClosingReleasesAWaitingWorkerAndDropsLaterPosts)
{
    QObject tab;
    WorkerBridge bridge(tab);
    std::atomic<bool> asking = false;
    std::atomic<int> answer = 0;
    bool questionRan = false;
    bool postRan = false;
    std::thread worker([&] {
        bridge.post([&] { postRan = true; });
        asking = true;
        answer = bridge.ask<int>(
            [&] {
                questionRan = true;
                return 1;
            },
            -1);
    });
    while (!asking)
        QThread::msleep(1);
    QThread::msleep(20);
    // The GUI thread never answers: it is closing the tab, as a destructor
    // does before it waits for the worker's thread.
    bridge.close();
    worker.join();
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(bridge.isClosed());

    // What was queued before the close, and anything posted or asked after
    // it, never runs.
    std::thread late([&] {
        bridge.post([&] { postRan = true; });
        EXPECT_EQ(bridge.ask<int>([] { return 1; }, -2), -2);
    });
    late.join();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(postRan);
    EXPECT_FALSE(questionRan);
}

TEST(WorkerBridge, PostsOutlivingTheirTabAreDropped)
{
    bool ran = false;
    {
        auto tab = std::make_unique<QObject>();
        WorkerBridge bridge(*tab);
        std::thread worker([&] { bridge.post([&] { ran = true; }); });
        worker.join();
        bridge.close();
        tab.reset();
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(ran);
}
