/*
 * Carries a filter run from the disabled button to the final status, on a worker thread when
 * started with start(). run() asks the subclass for its plans, claims the tool folder and lets the
 * FilterRun member do the work. Stop, cancel and limit calls go straight to that member.
 */
#include "FilterProcessor.h"

#include "FilterRunListener.h"

#include <chrono>
#include <thread>

FilterProcessor::FilterProcessor(Options &options, FilterRunListener &listener, const QString &samplingRate)
    : options(options), listener(listener), samplingRate(samplingRate), filterRun(options, listener, samplingRate)
{
}

FilterProcessor::~FilterProcessor()
{
    waitForRun();
}

void FilterProcessor::waitForRun()
{
    worker.wait();
}

void FilterProcessor::start()
{
    worker.start([this] { run(); });
}

void FilterProcessor::requestStop()
{
    filterRun.requestStop();
}

void FilterProcessor::cancel()
{
    filterRun.cancel();
}

void FilterProcessor::setChannelLimit(int limit)
{
    filterRun.setChannelLimit(limit);
}

void FilterProcessor::setAvailableMemory(std::function<std::optional<qint64>()> source)
{
    filterRun.setAvailableMemory(std::move(source));
}

QString FilterProcessor::getImpulseCenter() const
{
    return filterRun.lastLeftCenter();
}

void FilterProcessor::run()
{
    listener.enableDisableGenerateFiltersButton(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (const auto reason = notStartedReason()) {
        filterRun.showStatus(*reason);
        listener.enableDisableGenerateFiltersButton(true);
        return;
    }
    std::vector<PairPlan> plans = plansAtStart();
    // A claim fails only when the run was told to stop while waiting. The release below then has
    // nothing to give back, and the final status is still shown.
    if (filterRun.claimToolFolder())
        runClaimed(plans);
    filterRun.releaseToolFolder();
    filterRun.showStatus(filterRun.finalStatus(madeStatus()));
    listener.enableDisableGenerateFiltersButton(true);
}

void FilterProcessor::runClaimed(std::vector<PairPlan> &plans)
{
    // Each step runs only if the one before succeeded, so `why` holds the reason of the step that
    // failed, and each planned pair is reported with it.
    QString why;
    const auto pointsText = filterRun.writePointsFile(&why);
    std::optional<FilterRun::Folders> folders;
    if (pointsText)
        folders = filterRun.folders(&why);
    if (folders && !plans.empty())
        folderClaimed(plans);
    if (!plans.empty() && folders && filterRun.ensureOutputFolder(*folders, &why)) {
        const std::vector<bool> made = filterRun.runPairs(*folders, plans);
        pairsEnded(*folders, plans, made, *pointsText);
    } else {
        for (const PairPlan &pair : plans)
            filterRun.addFailure(pair.what, why);
    }
}
