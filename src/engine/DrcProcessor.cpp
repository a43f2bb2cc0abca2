#include "DrcProcessor.h"

#include "ImpulseCenter.h"
#include "StandardFilterRunListener.h"

#include <chrono>
#include <thread>
#include <vector>

DrcProcessor::DrcProcessor(Options &options, StandardFilterRunListener &parentWindow, const QString &samplingRate)
    : options(options), parentWindow(parentWindow), samplingRate(samplingRate),
      filterRun(options, parentWindow, samplingRate)
{
}

DrcProcessor::~DrcProcessor()
{
    worker.wait();
}

void DrcProcessor::requestStop()
{
    filterRun.requestStop();
}

void DrcProcessor::cancel()
{
    filterRun.cancel();
}

void DrcProcessor::setChannelLimit(int limit)
{
    filterRun.setChannelLimit(limit);
}

void DrcProcessor::start()
{
    worker.start([this] { run(); });
}

void DrcProcessor::run()
{
    parentWindow.enableDisableGenerateFiltersButton(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read once: the types run side by side, so a box ticked later could
    // only join a run already half done.
    std::vector<PairPlan> plans;
    for (FilterType type : FilterTypes::all) {
        if (parentWindow.checkSelectedFilterType(type))
            plans.push_back(plan(type));
    }
    if (filterRun.claimToolFolder()) {
        filterRun.writePointsFile();
        QString why;
        const auto folders = filterRun.folders(&why);
        if (!plans.empty() && folders && filterRun.ensureOutputFolder(*folders, &why)) {
            filterRun.runPairs(*folders, plans);
        } else if (!plans.empty()) {
            for (const PairPlan &p : plans)
                filterRun.addFailure(p.what, why);
        }
    }
    filterRun.releaseToolFolder();
    filterRun.showStatus(filterRun.finalStatus());
    parentWindow.enableDisableGenerateFiltersButton(true);
}

PairPlan DrcProcessor::plan(FilterType type) const
{
    PairPlan p;
    const QString t = FilterTypes::name(type);
    p.what = t + QLatin1Char(' ') + samplingRate;
    p.rate = samplingRate;
    p.scriptTag = t;
    p.filterName = FilterTypes::upperName(type);
    p.testConvolutionTag = t;
    p.baseFile = t + samplingRate + QStringLiteral(".drc");
    p.wavStatus = QStringLiteral("Generating ") + samplingRate + QStringLiteral(" stereo WAV file");
    return p;
}

std::optional<QString> DrcProcessor::parseResultsFileForImpulseCenter(const QString &outputName)
{
    return ImpulseCenter::parseResultsFile(outputName);
}

QString DrcProcessor::getImpulseCenter() const
{
    return filterRun.lastLeftCenter();
}
