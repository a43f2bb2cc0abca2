#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class RunProgress;
class WorkerBridge;

// What a filter tab shows of its run: the run's reports carried over to the
// GUI thread onto the status line and the progress strip, and the Generate
// button, which is usable only while the tab allows a run and none is in
// flight. Both filter tabs hold one; each keeps only what its own run needs.
class RunFeedback {
public:
    // Every part belongs to the tab, which keeps them all until this goes.
    RunFeedback(WorkerBridge &bridge, QLabel &status, RunProgress &progress, QPushButton &generate);

    // From any thread; applied on the GUI thread.
    void postStatus(const QString &text);
    void postProgress(int finished, int total);
    void postTimeLeft(qint64 milliseconds);
    // The run frees the button as its last step; `ended` then lets the tab
    // drop the ended run at once rather than at the next press, so nothing of
    // it (the tool folder's claim included) outlives its end. The run's
    // thread has nothing left to do by then, so joining it is brief.
    void postButtonState(bool enabled, std::function<void()> ended);

    // GUI thread only. A press: false when a run is already in flight, else
    // the run is in flight from now on, so a second press cannot slip in
    // before the worker gets going.
    bool claimRun();
    // The tab has made its run and starts it now.
    void runStarted();
    bool isRunInFlight() const { return runInFlight; }
    // Whether the tab, apart from a run, would allow one (both recordings found).
    void setGenerateAllowed(bool allowed);
    // Why the tab cannot run; a run in flight owns the status line until it ends.
    void showReason(const std::optional<QString> &reason);

private:
    void applyButtonState();

    WorkerBridge &bridge;
    QLabel &status;
    RunProgress &progress;
    QPushButton &generate;
    // GUI thread only.
    bool generateAllowed = false;
    bool runInFlight = false;
};
