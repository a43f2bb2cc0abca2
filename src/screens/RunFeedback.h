#pragma once

#include "engine/StandardFilterRunListener.h"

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
// flight. Both filter tabs hold one and hand it to their runs as the
// listener, so no tab passes the run's reports on itself; each keeps only
// what its own run needs.
class RunFeedback : public StandardFilterRunListener {
public:
    // Every part belongs to the tab, which keeps them all until this goes.
    RunFeedback(WorkerBridge &bridge, QLabel &status, RunProgress &progress, QPushButton &generate);

    // What the tab does once its run has ended (drop the run); GUI thread.
    void setRunEnded(std::function<void()> ended);
    // How the standard run learns which types are ticked; from the run's
    // thread. Without it no type is.
    void setTypeChoice(std::function<bool(FilterType)> ticked);

    // The run's reports, from its thread; applied on the GUI thread.
    void setStatus(const QString &text) override;
    void enableDisableGenerateFiltersButton(bool enabled) override;
    void setProgress(int finished, int total) override;
    void setTimeLeft(qint64 milliseconds) override;
    bool checkSelectedFilterType(FilterType type) override;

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
    std::function<void()> runEnded;
    std::function<bool(FilterType)> typeChoice;
    QLabel &status;
    RunProgress &progress;
    QPushButton &generate;
    // GUI thread only.
    bool generateAllowed = false;
    bool runInFlight = false;
};
