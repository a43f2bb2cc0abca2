#include "CustomFilterDrcProcessor.h"

#include "FilterRunListener.h"
#include "ImpulseCenter.h"
#include "SoxProcessor.h"
#include "settings/Options.h"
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
      steps(options, parentWindow, samplingRate)
{
}

CustomFilterDrcProcessor::~CustomFilterDrcProcessor()
{
    worker.wait();
}

void CustomFilterDrcProcessor::requestStop()
{
    steps.requestStop();
}

void CustomFilterDrcProcessor::cancel()
{
    steps.requestStop();
}

void CustomFilterDrcProcessor::setSliderRecord(const QList<std::pair<QString, int>> &sliders)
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
        steps.showStatus(QStringLiteral("Not started: no value for ") + *missing);
        parentWindow.enableDisableGenerateFiltersButton(true);
        return;
    }
    steps.writePointsFile();
    runDrc();
    steps.showStatus(steps.finishedStatus());
    parentWindow.enableDisableGenerateFiltersButton(true);
}

void CustomFilterDrcProcessor::runDrc()
{
    const QString &r = samplingRate;
    const QString what = QStringLiteral("custom ") + r;

    const auto folders = steps.folders();
    if (!folders) {
        steps.addFailure(what + QStringLiteral(" (a folder or file path cannot be used in a script)"));
        return;
    }
    calculateCustomFileNumber();
    if (!steps.ensureOutputFolder(*folders)) {
        steps.addFailure(what + QStringLiteral(" (no folder ") + folders->outputFolder + QLatin1Char(')'));
        return;
    }
    const QString n = QString::number(getCustomFileNumber());
    const QString namePart = QStringLiteral("CUSTOM_") + n;
    const QString wavName = QStringLiteral("Stereo") + r + namePart + QStringLiteral(".wav");
    const QString wav = folders->root + ToolFolder::convolverFiltersSlash + wavName;
    const auto before = DrcRunSteps::stamp(wav);
    const QString baseFile = QStringLiteral(" soft") + r + QStringLiteral(".drc");

    const QString leftOutput = QStringLiteral("drcOutputLeft") + r + QStringLiteral("custom.txt");
    const QString leftResult = QStringLiteral("LeftSpeaker") + r + namePart + QStringLiteral(".pcm");
    steps.showStatus(QStringLiteral("Generating left channel custom ") + r + QStringLiteral(" filter"));
    const auto leftMade = steps.runChannel(
        *folders, QStringLiteral("drcWrapperRunDRCLeftcustom_") + r + QStringLiteral(".bat"),
        QStringLiteral("--BCInFile=LeftSpeakerImpulseResponse") + r + QStringLiteral(".pcm --PSOutFile=") + leftResult +
            QLatin1Char(' ') + getCommandLineParameters() + baseFile,
        leftResult, leftOutput);
    if (steps.isStopRequested())
        return;
    // A script that could not be written or run to its end skips the rest of the filter.
    if (!leftMade) {
        DrcRunSteps::removeIfPresent(folders->outputFolder + QLatin1Char('\\') + leftResult);
        steps.addFailure(what + QStringLiteral(" (see ") + leftOutput + QLatin1Char(')'));
        return;
    }

    steps.showStatus(QStringLiteral("Parsing results to find center"));
    const auto center = ImpulseCenter::parseResultsFile(leftOutput);
    if (center) {
        std::lock_guard lock(stateMutex);
        impulseCenter = *center;
    }
    // Without the left channel's center the right one cannot be aligned on it,
    // and a half-made pair is no filter.
    if (!center || *center == ImpulseCenter::notFound) {
        DrcRunSteps::removeIfPresent(folders->outputFolder + QLatin1Char('\\') + leftResult);
        steps.addFailure(what + QStringLiteral(" (no impulse center in ") + leftOutput + QLatin1Char(')'));
        return;
    }

    const QString rightOutput = QStringLiteral("drcOutputRight") + r + QStringLiteral("custom.txt");
    const QString rightResult = QStringLiteral("RightSpeaker") + r + namePart + QStringLiteral(".pcm");
    steps.showStatus(QStringLiteral("Generating right channel custom ") + r + QStringLiteral(" filter"));
    const auto rightMade = steps.runChannel(
        *folders, QStringLiteral("drcWrapperRunDRCRightcustom_") + r + QStringLiteral(".bat"),
        QStringLiteral("--BCInFile=RightSpeakerImpulseResponse") + r + QStringLiteral(".pcm --PSOutFile=") +
            rightResult + QStringLiteral(" --BCImpulseCenterMode=M --BCImpulseCenter=") + *center + QLatin1Char(' ') +
            getCommandLineParameters() + baseFile,
        rightResult, rightOutput);
    if (steps.isStopRequested())
        return;
    if (!rightMade) {
        DrcRunSteps::removeIfPresent(folders->outputFolder + QLatin1Char('\\') + leftResult);
        DrcRunSteps::removeIfPresent(folders->outputFolder + QLatin1Char('\\') + rightResult);
        steps.addFailure(what + QStringLiteral(" (see ") + rightOutput + QLatin1Char(')'));
        return;
    }

    generateWavFile(r);
    if (DrcRunSteps::writtenSince(wav, before))
        return;
    if (!*leftMade)
        steps.addFailure(what + QStringLiteral(" (see ") + leftOutput + QLatin1Char(')'));
    else if (!*rightMade)
        steps.addFailure(what + QStringLiteral(" (see ") + rightOutput + QLatin1Char(')'));
    else
        steps.addFailure(what + QStringLiteral(" (SoX wrote no ") + wavName + QLatin1Char(')'));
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

void CustomFilterDrcProcessor::generateWavFile(const QString &rate)
{
    const QString namePart = QStringLiteral("CUSTOM_") + QString::number(getCustomFileNumber());
    const QString folder = options.getRoomCorrectionRootPath().value_or(QString()) + ToolFolder::convolverFiltersSlash;
    steps.showStatus(QStringLiteral("Generating custom ") + rate + QStringLiteral(" stereo WAV file"));
    SoxProcessor(options).createWavFromRawPcm(
        folder + QStringLiteral("LeftSpeaker") + rate + namePart + QStringLiteral(".pcm"),
        folder + QStringLiteral("RightSpeaker") + rate + namePart + QStringLiteral(".pcm"),
        folder + QStringLiteral("Stereo") + rate + namePart + QStringLiteral(".wav"), rate, true);
}

int CustomFilterDrcProcessor::getCustomFileNumber() const
{
    std::lock_guard lock(stateMutex);
    return customFileNumber;
}

QString CustomFilterDrcProcessor::getImpulseCenter() const
{
    std::lock_guard lock(stateMutex);
    return impulseCenter;
}

std::optional<QString> CustomFilterDrcProcessor::firstMissingParameter() const
{
    for (EntryNames name : commandLineOrder) {
        if (!configEntries.getValue(name))
            return EntryNameTexts::name(name);
    }
    return std::nullopt;
}
