#include "CustomFilterDrcProcessor.h"

#include "FilterRunListener.h"
#include "ImpulseCenter.h"
#include "RunRecord.h"
#include "settings/Options.h"
#include "tools/CheckedWrite.h"
#include "tools/Diagnostics.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QSet>
#include <array>
#include <chrono>
#include <thread>

namespace {

constexpr std::array<EntryNames, 18> commandLineOrder{
    EntryNames::BCInitWindow,     EntryNames::EPLowerWindow,   EntryNames::EPPFFinalWindow,  EntryNames::EPUpperWindow,
    EntryNames::EPWindowExponent, EntryNames::ISPELowerWindow, EntryNames::ISPEUpperWindow,  EntryNames::MPLowerWindow,
    EntryNames::MPPFFinalWindow,  EntryNames::MPUpperWindow,   EntryNames::MPWindowExponent, EntryNames::MSFilterDelay,
    EntryNames::PLMaxGain,        EntryNames::RTLowerWindow,   EntryNames::RTOutWindow,      EntryNames::RTUpperWindow,
    EntryNames::RTWindowExponent, EntryNames::RTWindowGap,
};

} // namespace

CustomFilterDrcProcessor::CustomFilterDrcProcessor(Options &options, FilterRunListener &parentWindow,
                                                   const QString &samplingRate,
                                                   const ConfigurationEntries &configEntries)
    : options(options), parentWindow(parentWindow), samplingRate(samplingRate), configEntries(configEntries),
      filterRun(options, parentWindow, samplingRate)
{
}

CustomFilterDrcProcessor::~CustomFilterDrcProcessor()
{
    worker.wait();
}

void CustomFilterDrcProcessor::requestStop()
{
    filterRun.requestStop();
}

void CustomFilterDrcProcessor::cancel()
{
    filterRun.cancel();
}

void CustomFilterDrcProcessor::setTemplateName(const std::optional<QString> &name)
{
    std::lock_guard lock(stateMutex);
    templateName = name;
}

void CustomFilterDrcProcessor::setSliderRecord(const QList<SliderSetting> &sliders)
{
    std::lock_guard lock(stateMutex);
    sliderRecord = sliders;
}

void CustomFilterDrcProcessor::start()
{
    worker.start([this] { run(); });
}

void CustomFilterDrcProcessor::run()
{
    parentWindow.enableDisableGenerateFiltersButton(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A value never set would leave DRC an undefined text; the tab loads a
    // template before a run can start, so this only guards a fault.
    if (const auto missing = firstMissingParameter()) {
        filterRun.showStatus(QStringLiteral("Not started: no value for ") + *missing);
        parentWindow.enableDisableGenerateFiltersButton(true);
        return;
    }
    if (filterRun.claimToolFolder()) {
        QString why;
        if (const auto pointsText = filterRun.writePointsFile(&why))
            runDrc(*pointsText);
        else
            filterRun.addFailure(QStringLiteral("custom ") + samplingRate, why);
    }
    filterRun.releaseToolFolder();
    filterRun.showStatus(filterRun.finalStatus(madeStatus()));
    parentWindow.enableDisableGenerateFiltersButton(true);
}

void CustomFilterDrcProcessor::runDrc(const QString &pointsText)
{
    const QString what = QStringLiteral("custom ") + samplingRate;
    QString why;
    const auto folders = filterRun.folders(&why);
    if (!folders) {
        filterRun.addFailure(what, why);
        return;
    }
    // Numbered only once this run has the tool folder to itself, so two runs
    // cannot take one number.
    calculateCustomFileNumber();
    if (!filterRun.ensureOutputFolder(*folders, &why)) {
        filterRun.addFailure(what, why);
        return;
    }
    const PairPlan pair = plan(getCustomFileNumber());
    if (!filterRun.runPairs(*folders, {pair}).front())
        return;
    if (!filterRun.writeRecord(*folders, pair, recordText(*folders, pointsText)))
        return;
    std::lock_guard lock(stateMutex);
    madeWav = pair.wavName();
}

PairPlan CustomFilterDrcProcessor::plan(int number) const
{
    PairPlan pair;
    pair.what = QStringLiteral("custom ") + samplingRate;
    pair.rate = samplingRate;
    pair.scriptTag = QStringLiteral("custom");
    pair.filterName = QStringLiteral("CUSTOM_") + QString::number(number);
    pair.testConvolutionTag = pair.filterName;
    pair.baseFile = QStringLiteral("soft") + samplingRate + QStringLiteral(".drc");
    pair.parameters = getCommandLineParameters();
    pair.rightTakesLeftCenter = true;
    pair.wavStatus = QStringLiteral("Generating custom ") + samplingRate + QStringLiteral(" stereo WAV file");
    return pair;
}

QString CustomFilterDrcProcessor::recordText(const FilterRun::Folders &folders, const QString &pointsText) const
{
    QString text = QStringLiteral("Sampling rate: ") + samplingRate + QLatin1Char('\n');
    {
        std::lock_guard lock(stateMutex);
        text += RunRecord::sourcesText({folders.root, samplingRate, folders.calibrationFile, templateName});
        text += QStringLiteral("\nSliders:\n");
        // "Maximum Correction Boost: 27 (5.11 dB)": the position says where
        // to put the slider again, the read-out what it meant.
        for (const SliderSetting &slider : sliderRecord) {
            text += slider.caption + QStringLiteral(": ") + QString::number(slider.position);
            if (!slider.shown.isEmpty())
                text += QStringLiteral(" (") + slider.shown + QLatin1Char(')');
            text += QLatin1Char('\n');
        }
    }
    text += QStringLiteral("\nDRC values:\n");
    for (const QString &parameter : getCommandLineParameters().split(QLatin1Char(' ')))
        text += parameter + QLatin1Char('\n');
    return text + QLatin1Char('\n') + RunRecord::targetText(pointsText);
}

QString CustomFilterDrcProcessor::madeStatus() const
{
    std::lock_guard lock(stateMutex);
    return madeWav.isEmpty() ? QString() : QStringLiteral(": ") + madeWav;
}

void CustomFilterDrcProcessor::calculateCustomFileNumber()
{
    const QString folder = ToolFolder::fileSystemPath(options.getRoomCorrectionRootPath().value_or(QString()) +
                                                      ToolFolder::convolverFilters);
    // Listed once and compared without letter case, as a Windows folder
    // would answer for "stereo...".
    QSet<QString> names;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        names.insert(name.toLower());
    std::lock_guard lock(stateMutex);
    while (names.contains(QStringLiteral("stereo") + samplingRate.toLower() + QStringLiteral("custom_") +
                          QString::number(customFileNumber) + QStringLiteral(".wav")))
        ++customFileNumber;
}

QString CustomFilterDrcProcessor::getCommandLineParameters() const
{
    QStringList parameters;
    for (EntryNames name : commandLineOrder)
        parameters << QStringLiteral("--") + EntryNameTexts::name(name) + QLatin1Char('=') +
                          configEntries.getValue(name).value_or(QString());
    return parameters.join(QLatin1Char(' '));
}

int CustomFilterDrcProcessor::getCustomFileNumber() const
{
    std::lock_guard lock(stateMutex);
    return customFileNumber;
}

QString CustomFilterDrcProcessor::getImpulseCenter() const
{
    return filterRun.lastLeftCenter();
}

std::optional<QString> CustomFilterDrcProcessor::firstMissingParameter() const
{
    for (EntryNames name : commandLineOrder) {
        if (!configEntries.getValue(name))
            return EntryNameTexts::name(name);
    }
    return std::nullopt;
}
