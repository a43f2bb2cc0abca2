/*
 * Carries a run's reports from its worker thread to the tab's widgets and decides when the
 * Generate button is usable. The listener overrides hand their values to the post methods, whose
 * closures the bridge applies on the GUI thread; only the question about a type is answered
 * directly on the caller's thread. A press takes the run through claimRun(), and the button report
 * with enabled true gives it back. The two flags behind the button stay on the GUI thread, so they
 * need no lock.
 */
#include "RunFeedback.h"

#include "RunProgress.h"
#include "TabPlumbing.h"
#include "tools/WorkerBridge.h"

#include <QPushButton>
#include <utility>

RunFeedback::RunFeedback(WorkerBridge &bridge, QLabel &status, RunProgress &progress, QPushButton &generate)
    : bridge(bridge), status(status), progress(progress), generate(generate)
{
}

void RunFeedback::setRunEnded(std::function<void()> ended)
{
    runEnded = std::move(ended);
}

void RunFeedback::setTypeChoice(std::function<bool(FilterType)> ticked)
{
    typeChoice = std::move(ticked);
}

void RunFeedback::setStatus(const QString &text)
{
    postStatus(text);
}

void RunFeedback::enableDisableGenerateFiltersButton(bool enabled)
{
    // The callback is copied on the run's thread, so setRunEnded() has to come before the run
    // starts.
    postButtonState(enabled, runEnded);
}

void RunFeedback::setProgress(int finished, int total)
{
    postProgress(finished, total);
}

void RunFeedback::setTimeLeft(qint64 milliseconds)
{
    postTimeLeft(milliseconds);
}

bool RunFeedback::checkSelectedFilterType(FilterType type)
{
    // Read on the run's thread without a lock, so the choice must be in place before a run starts.
    return typeChoice && typeChoice(type);
}

void RunFeedback::postStatus(const QString &text)
{
    bridge.post([this, text] {
        TabPlumbing::showStatus(&status, text);
        progress.statusShown(text);
    });
}

void RunFeedback::postProgress(int finished, int total)
{
    bridge.post([this, finished, total] { progress.setProgress(finished, total); });
}

void RunFeedback::postTimeLeft(qint64 milliseconds)
{
    bridge.post([this, milliseconds] { progress.setTimeLeft(milliseconds); });
}

void RunFeedback::postButtonState(bool enabled, std::function<void()> ended)
{
    bridge.post([this, enabled, ended = std::move(ended)] {
        // The rate may have changed meanwhile; the impulse files of the rate
        // selected then decided generateAllowed, and the run's last words stay.
        runInFlight = !enabled;
        // The strip settles first, then the tab drops its run; the button comes back only after
        // both.
        if (enabled) {
            progress.runEnded();
            if (ended)
                ended();
        }
        applyButtonState();
    });
}

bool RunFeedback::claimRun()
{
    if (runInFlight)
        return false;
    runInFlight = true;
    applyButtonState();
    return true;
}

void RunFeedback::runStarted()
{
    progress.runStarted();
}

void RunFeedback::setGenerateAllowed(bool allowed)
{
    generateAllowed = allowed;
    applyButtonState();
}

void RunFeedback::showReason(const std::optional<QString> &reason)
{
    if (!runInFlight)
        TabPlumbing::showReason(&status, reason);
}

void RunFeedback::applyButtonState()
{
    generate.setEnabled(generateAllowed && !runInFlight);
}
