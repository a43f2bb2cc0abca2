/*
 * Takes one tab's run feedback through a scripted run: claim and start it, hear a worker's posts,
 * lose the recordings midway, end, and check the rate again. The steps share one tab and each
 * builds on the state the last one left, so their order matters. After each step the button, the
 * in-flight flag, the strip, the status text and the count of end callbacks are compared with the
 * step's row.
 */
#include "screens/RunFeedback.h"
#include "EventWait.h"
#include "screens/RunProgress.h"
#include "screens/TabPlumbing.h"
#include "tools/WorkerBridge.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

// The order of the members matters: `feedback` takes the bridge and the three controls by
// reference, so it is declared after them and destroyed before them. The controls get `widget` as
// their parent, so nothing here deletes them.
struct Tab {
    QWidget widget;
    WorkerBridge bridge{widget};
    QLabel *status = TabPlumbing::newStatusLabel(&widget);
    RunProgress *progress = new RunProgress(&widget);
    QPushButton *generate = new QPushButton(&widget);
    RunFeedback feedback{bridge, *status, *progress, *generate};
    int ended = 0;

    // What a run's worker says, from its own thread, as the tab hears it.
    void fromWorker(const std::function<void()> &reports)
    {
        // After join() the posts have been queued but not applied; that takes the GUI thread's
        // event loop, so the steps follow this call with waitUntil().
        std::thread worker(reports);
        worker.join();
    }
};

} // namespace

// The button, the status line and the strip through a run during which the
// rate changed to one without recordings, and on after it.
TEST(RunFeedback, TheRunOwnsTheButtonAndTheStatusLineUntilItsEnd)
{
    Tab tab;
    const QString noRecordings = QStringLiteral("No recordings at 48000: record both speakers first");
    struct Step {
        const char *what;
        std::function<void()> act;
        bool buttonOn;
        // Also what the strip's isRunning() must say.
        bool inFlight;
        const char *status;
        int ended;
    };
    const Step steps[] = {
        {"recordings found", [&] { tab.feedback.setGenerateAllowed(true); }, true, false, "Status:", 0},
        {"press",
         [&] {
             EXPECT_TRUE(tab.feedback.claimRun());
             tab.feedback.runStarted();
         },
         false, true, "Status:", 0},
        {"second press", [&] { EXPECT_FALSE(tab.feedback.claimRun()); }, false, true, "Status:", 0},
        {"worker reports",
         [&] {
             tab.fromWorker([&] {
                 tab.feedback.postButtonState(false, [&] { ++tab.ended; });
                 tab.feedback.postStatus(QStringLiteral("Generating soft 44100"));
                 tab.feedback.postProgress(1, 4);
             });
             // The progress was posted last and posts are applied in order, so once the bar shows
             // 1 the button state and the status text have arrived too.
             ASSERT_TRUE(waitUntil([&] { return tab.progress->getPrgChannelRuns()->value() == 1; }));
         },
         false, true, "Status: Generating soft 44100", 0},
        {"rate without recordings during the run",
         [&] {
             // Neither call may show during the run, but the first is remembered: when the run
             // ends, the button stays off.
             tab.feedback.setGenerateAllowed(false);
             tab.feedback.showReason(noRecordings);
         },
         false, true, "Status: Generating soft 44100", 0},
        {"run ends",
         [&] {
             tab.fromWorker([&] {
                 tab.feedback.postStatus(QStringLiteral("Finished generating filters"));
                 tab.feedback.postButtonState(true, [&] { ++tab.ended; });
             });
             ASSERT_TRUE(waitUntil([&] { return !tab.feedback.isRunInFlight(); }));
         },
         false, false, "Status: Finished generating filters", 1},
        {"rate checked again", [&] { tab.feedback.showReason(noRecordings); }, false, false,
         "Status: No recordings at 48000: record both speakers first", 1},
        {"recordings found again",
         [&] {
             tab.feedback.setGenerateAllowed(true);
             tab.feedback.showReason(std::nullopt);
         },
         true, false, "Status:", 1},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(tab.generate->isEnabled(), step.buttonOn) << step.what;
        EXPECT_EQ(tab.feedback.isRunInFlight(), step.inFlight) << step.what;
        EXPECT_EQ(tab.progress->isRunning(), step.inFlight) << step.what;
        EXPECT_EQ(tab.status->text(), step.status) << step.what;
        EXPECT_EQ(tab.ended, step.ended) << step.what;
    }
}
