/*
 * Runs one custom filter from a private copy of the parameter set and writes a record of its
 * settings beside it. What the three setters receive is held under stateMutex until recordText
 * turns it into text. A run first checks that no parameter is missing, then plans with the current
 * number, and plans again in folderClaimed once a free number has been found. When the pair has
 * been made, pairsEnded writes the record and stores the name that madeStatus shows.
 */
#include "CustomFilterDrcProcessor.h"

#include "RunRecord.h"

#include "FilterRunListener.h"
#include "ImpulseCenter.h"
#include "settings/Options.h"
#include "tools/CheckedWrite.h"
#include "tools/Diagnostics.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QSet>
#include <array>

namespace {

// Both the command line and the search for a missing value walk this list, so a parameter left out
// here would neither reach DRC nor be reported as missing.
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
    : FilterProcessor(options, parentWindow, samplingRate), configEntries(configEntries)
{
}

void CustomFilterDrcProcessor::setReadoutRecord(const QStringList &lines)
{
    std::lock_guard lock(stateMutex);
    readoutRecord = lines;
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

CustomFilterDrcProcessor::~CustomFilterDrcProcessor()
{
    // The wait has to be in this destructor: the run's thread calls this class's overrides and
    // uses its members, which are gone once this body has ended.
    waitForRun();
}

std::optional<QString> CustomFilterDrcProcessor::notStartedReason() const
{
    if (const auto missing = firstMissingParameter())
        return QStringLiteral("Not started: no value for ") + *missing;
    return std::nullopt;
}

std::vector<PairPlan> CustomFilterDrcProcessor::plansAtStart()
{
    return {plan(getCustomFileNumber())};
}

void CustomFilterDrcProcessor::folderClaimed(std::vector<PairPlan> &plans)
{
    calculateCustomFileNumber();
    // The plan made at the start may carry a number that is taken by now, so its names are rebuilt
    // from the new one.
    plans = {plan(getCustomFileNumber())};
}

void CustomFilterDrcProcessor::pairsEnded(const FilterRun::Folders &folders, const std::vector<PairPlan> &plans,
                                          const std::vector<bool> &made, const QString &pointsText)
{
    // front() needs at least one element; plansAtStart and folderClaimed each supply exactly one
    // plan.
    const PairPlan &pair = plans.front();
    if (!made.front())
        return;
    // With no record written the name stays unset, and madeStatus then has no new file to show.
    if (!filterRun.writeRecord(folders, pair, recordText(folders, pointsText)))
        return;
    std::lock_guard lock(stateMutex);
    madeWav = pair.wavName();
}

PairPlan CustomFilterDrcProcessor::plan(int number) const
{
    return PairPlan::custom(number, samplingRate, getCommandLineParameters());
}

QString CustomFilterDrcProcessor::recordText(const FilterRun::Folders &folders, const QString &pointsText) const
{
    QString text = QStringLiteral("Sampling rate: ") + samplingRate + QLatin1Char('\n');
    {
        // The lock covers just the record fields; configEntries is const and is read below without
        // it.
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
        if (!readoutRecord.isEmpty())
            text += QStringLiteral("\nRead-outs:\n") + readoutRecord.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    text += QStringLiteral("\nDRC values:\n");
    // Splitting at spaces gives one parameter per line, which holds as long as no value contains a
    // space itself.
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
    // customFileNumber is read directly because getCustomFileNumber would lock the same
    // non-recursive mutex again. Starting from 1 with 1 and 2 on disk, it stops at 3; a gap is
    // filled too, so 1 and 3 give 2.
    while (names.contains(PairPlan::customWavName(samplingRate, customFileNumber).toLower()))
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

std::optional<QString> CustomFilterDrcProcessor::firstMissingParameter() const
{
    for (EntryNames name : commandLineOrder) {
        if (!configEntries.getValue(name))
            return EntryNameTexts::name(name);
    }
    return std::nullopt;
}
