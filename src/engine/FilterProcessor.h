#pragma once

#include "FilterRun.h"
#include "PairPlan.h"
#include "tools/WorkerThread.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class FilterRunListener;
class Options;

// What the standard and the custom run share: the start/stop shell around a
// thread of its own, and the run itself (claim the tool folder, write the
// points file, check the folders, run the pairs, give the folder back, sum
// up). Each run keeps only what differs: its plans and its status words.
class FilterProcessor {
public:
    FilterProcessor(Options &options, FilterRunListener &listener, const QString &samplingRate);
    // Waits for the run's thread to end. Each run's own destructor waits
    // first (waitForRun()), since the thread calls into the parts that go
    // before this one.
    virtual ~FilterProcessor();
    FilterProcessor(const FilterProcessor &) = delete;
    FilterProcessor &operator=(const FilterProcessor &) = delete;

    // Runs run() once on a new thread and returns at once.
    void start();
    // From any thread: the run starts no further tool and ends soon after the
    // ones running now, still reporting its end. For an owner that goes away.
    void requestStop();
    // From any thread: stops the running tools at once, removes this run's
    // partial results and keeps every older filter. The run ends with the
    // status "Cancelled; finished: ..." and enables the button as usual.
    void cancel();
    // At most this many channel runs at once; 1 gives the one-after-another run.
    void setChannelLimit(int limit);
    // Where the run reads the free memory that gates each further channel
    // (nullopt: unknown, no gate); the machine's own by default.
    void setAvailableMemory(std::function<std::optional<qint64>()> source);

    void run();

    // The center found in the left channel that ended last.
    QString getImpulseCenter() const;

protected:
    // Returns once the run's thread has ended.
    void waitForRun();

    // Why the run does not start at all ("Not started: ..."), if it does not.
    virtual std::optional<QString> notStartedReason() const { return std::nullopt; }
    // The pairs to run, read once as the run starts.
    virtual std::vector<PairPlan> plansAtStart() = 0;
    // Once the run has the tool folder to itself and its folders are sound,
    // before the output folder is made: names that must not clash with
    // another run's are settled here.
    virtual void folderClaimed(std::vector<PairPlan> &plans) { (void)plans; }
    // After the pairs ran; `made` per plan, `pointsText` what the points file holds.
    virtual void pairsEnded(const FilterRun::Folders &folders, const std::vector<PairPlan> &plans,
                            const std::vector<bool> &made, const QString &pointsText)
    {
        (void)folders;
        (void)plans;
        (void)made;
        (void)pointsText;
    }
    // What follows "Finished generating filters" in the final status.
    virtual QString madeStatus() const { return QString(); }

    Options &options;
    FilterRunListener &listener;
    QString samplingRate;
    FilterRun filterRun;

private:
    void runClaimed(std::vector<PairPlan> &plans);

    // Last, so the thread has ended before anything it uses goes away.
    WorkerThread worker;
};
