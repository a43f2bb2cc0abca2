#include "DrcProcessor.h"

#include "ImpulseCenter.h"
#include "RunRecord.h"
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

void DrcProcessor::setAvailableMemory(std::function<std::optional<qint64>()> source)
{
    filterRun.setAvailableMemory(std::move(source));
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
        QString why;
        std::optional<FilterRun::Folders> folders;
        const std::optional<QString> pointsText = filterRun.writePointsFile(&why);
        if (pointsText)
            folders = filterRun.folders(&why);
        if (!plans.empty() && folders && filterRun.ensureOutputFolder(*folders, &why)) {
            writeRecords(*folders, plans, filterRun.runPairs(*folders, plans), *pointsText);
        } else if (!plans.empty()) {
            for (const PairPlan &pair : plans)
                filterRun.addFailure(pair.what, why);
        }
    }
    filterRun.releaseToolFolder();
    filterRun.showStatus(filterRun.finalStatus());
    parentWindow.enableDisableGenerateFiltersButton(true);
}

void DrcProcessor::writeRecords(const FilterRun::Folders &folders, const std::vector<PairPlan> &plans,
                                const std::vector<bool> &made, const QString &pointsText)
{
    const RunRecord::Sources sources{folders.root, samplingRate, folders.calibrationFile, std::nullopt};
    for (std::size_t i = 0; i < plans.size() && i < made.size(); ++i) {
        if (made[i])
            filterRun.writeRecord(folders, plans[i], RunRecord::standardText(sources, plans[i].scriptTag, pointsText));
    }
}

PairPlan DrcProcessor::plan(FilterType type) const
{
    PairPlan pair;
    const QString name = FilterTypes::name(type);
    pair.what = name + QLatin1Char(' ') + samplingRate;
    pair.rate = samplingRate;
    pair.scriptTag = name;
    pair.filterName = FilterTypes::upperName(type);
    pair.testConvolutionTag = name;
    pair.baseFile = name + samplingRate + QStringLiteral(".drc");
    pair.wavStatus = QStringLiteral("Generating ") + samplingRate + QStringLiteral(" stereo WAV file");
    return pair;
}

std::optional<QString> DrcProcessor::parseResultsFileForImpulseCenter(const QString &outputName)
{
    return ImpulseCenter::parseResultsFile(outputName);
}

QString DrcProcessor::getImpulseCenter() const
{
    return filterRun.lastLeftCenter();
}
