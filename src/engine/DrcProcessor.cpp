#include "DrcProcessor.h"

#include "ImpulseCenter.h"
#include "StandardFilterRunListener.h"

DrcProcessor::DrcProcessor(Options &options, StandardFilterRunListener &parentWindow, const QString &samplingRate)
    : FilterProcessor(options, parentWindow, samplingRate), parentWindow(parentWindow)
{
}

DrcProcessor::~DrcProcessor()
{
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

PairPlan DrcProcessor::plan(FilterType type) const
{
    return PairPlan::standard(type, samplingRate);
}

std::optional<QString> DrcProcessor::parseResultsFileForImpulseCenter(const QString &outputName)
{
    return ImpulseCenter::parseResultsFile(outputName);
}
