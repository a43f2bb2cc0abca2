/*
 * Plans a pair for each filter type the listener reports as selected when the run starts, then,
 * once the pairs have ended, writes a record beside those that were made.
 */
#include "DrcProcessor.h"

#include "ImpulseCenter.h"
#include "RunRecord.h"
#include "StandardFilterRunListener.h"

DrcProcessor::DrcProcessor(Options &options, StandardFilterRunListener &parentWindow, const QString &samplingRate)
    : FilterProcessor(options, parentWindow, samplingRate), parentWindow(parentWindow)
{
}

DrcProcessor::~DrcProcessor()
{
    // The run's thread uses this class's overrides and members, so it has to end before they go
    // away.
    waitForRun();
}

std::vector<PairPlan> DrcProcessor::plansAtStart()
{
    std::vector<PairPlan> plans;
    for (FilterType type : FilterTypes::all) {
        if (parentWindow.checkSelectedFilterType(type))
            plans.push_back(plan(type));
    }
    return plans;
}

void DrcProcessor::pairsEnded(const FilterRun::Folders &folders, const std::vector<PairPlan> &plans,
                              const std::vector<bool> &made, const QString &pointsText)
{
    const RunRecord::Sources sources{folders.root, samplingRate, folders.calibrationFile, std::nullopt};
    // The two lists are matched by index; the loop stops at the shorter one, and a failed pair
    // gets no record.
    for (std::size_t i = 0; i < plans.size() && i < made.size(); ++i) {
        if (made[i])
            filterRun.writeRecord(folders, plans[i], RunRecord::standardText(sources, plans[i].scriptTag, pointsText));
    }
}

PairPlan DrcProcessor::plan(FilterType type) const
{
    return PairPlan::standard(type, samplingRate);
}

std::optional<QString> DrcProcessor::parseResultsFileForImpulseCenter(const QString &outputName)
{
    return ImpulseCenter::parseResultsFile(outputName);
}
