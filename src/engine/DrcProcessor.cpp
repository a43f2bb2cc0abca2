#include "DrcProcessor.h"

#include "ImpulseCenter.h"
#include "SoxProcessor.h"
#include "StandardFilterRunListener.h"
#include "settings/Options.h"
#include "tools/ToolFolder.h"

#include <chrono>
#include <thread>

DrcProcessor::DrcProcessor(Options &options, StandardFilterRunListener &parentWindow, const QString &samplingRate)
    : options(options), parentWindow(parentWindow), samplingRate(samplingRate),
      steps(options, parentWindow, samplingRate)
{
}

DrcProcessor::~DrcProcessor()
{
    worker.wait();
}

void DrcProcessor::requestStop()
{
    steps.requestStop();
}

void DrcProcessor::cancel()
{
    steps.requestStop();
}

void DrcProcessor::start()
{
    worker.start([this] { run(); });
}

void DrcProcessor::run()
{
    parentWindow.enableDisableGenerateFiltersButton(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    steps.writePointsFile();
    for (FilterType type : FilterTypes::all) {
        if (steps.isStopRequested())
            break;
        // Asked as the run reaches the type, so a box ticked meanwhile counts.
        if (parentWindow.checkSelectedFilterType(type))
            runDrc(type);
    }
    steps.showStatus(steps.finishedStatus());
    parentWindow.enableDisableGenerateFiltersButton(true);
}

void DrcProcessor::runDrc(FilterType type)
{
    const QString t = FilterTypes::name(type);
    const QString u = FilterTypes::upperName(type);
    const QString &r = samplingRate;
    const QString what = t + QLatin1Char(' ') + r;

    const auto folders = steps.folders();
    if (!folders) {
        steps.addFailure(what + QStringLiteral(" (a folder or file path cannot be used in a script)"));
        return;
    }
    if (!steps.ensureOutputFolder(*folders)) {
        steps.addFailure(what + QStringLiteral(" (no folder ") + folders->outputFolder + QLatin1Char(')'));
        return;
    }
    const QString wavName = QStringLiteral("Stereo") + r + u + QStringLiteral(".wav");
    const QString wav = folders->root + ToolFolder::convolverFiltersSlash + wavName;
    const auto before = DrcRunSteps::stamp(wav);

    const QString leftOutput = QStringLiteral("drcOutputLeft") + r + t + QStringLiteral(".txt");
    const QString leftResult = QStringLiteral("LeftSpeaker") + r + u + QStringLiteral(".pcm");
    steps.showStatus(QStringLiteral("Generating left channel ") + t + QLatin1Char(' ') + r + QStringLiteral(" filter"));
    const auto leftMade = steps.runChannel(
        *folders, QStringLiteral("drcWrapperRunDRCLeft") + t + QLatin1Char('_') + r + QStringLiteral(".bat"),
        QStringLiteral("--BCInFile=LeftSpeakerImpulseResponse") + r + QStringLiteral(".pcm --PSOutFile=") + leftResult +
            QLatin1Char(' ') + t + r + QStringLiteral(".drc"),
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
    const auto center = parseResultsFileForImpulseCenter(leftOutput);
    if (!center) {
        DrcRunSteps::removeIfPresent(folders->outputFolder + QLatin1Char('\\') + leftResult);
        steps.addFailure(what + QStringLiteral(" (see ") + leftOutput + QLatin1Char(')'));
        return;
    }
    setImpulseCenter(*center);

    const QString rightOutput = QStringLiteral("drcOutputRight") + r + t + QStringLiteral(".txt");
    const QString rightResult = QStringLiteral("RightSpeaker") + r + u + QStringLiteral(".pcm");
    steps.showStatus(QStringLiteral("Generating right channel ") + t + QLatin1Char(' ') + r +
                     QStringLiteral(" filter"));
    const auto rightMade = steps.runChannel(
        *folders, QStringLiteral("drcWrapperRunDRCRight") + t + QLatin1Char('_') + r + QStringLiteral(".bat"),
        QStringLiteral("--BCInFile=RightSpeakerImpulseResponse") + r + QStringLiteral(".pcm --PSOutFile=") +
            rightResult + QLatin1Char(' ') + t + r + QStringLiteral(".drc"),
        rightResult, rightOutput);
    if (steps.isStopRequested())
        return;
    if (!rightMade) {
        DrcRunSteps::removeIfPresent(folders->outputFolder + QLatin1Char('\\') + leftResult);
        DrcRunSteps::removeIfPresent(folders->outputFolder + QLatin1Char('\\') + rightResult);
        steps.addFailure(what + QStringLiteral(" (see ") + rightOutput + QLatin1Char(')'));
        return;
    }

    generateWavFile(r, type);
    if (DrcRunSteps::writtenSince(wav, before))
        return;
    if (!*leftMade)
        steps.addFailure(what + QStringLiteral(" (see ") + leftOutput + QLatin1Char(')'));
    else if (!*rightMade)
        steps.addFailure(what + QStringLiteral(" (see ") + rightOutput + QLatin1Char(')'));
    else
        steps.addFailure(what + QStringLiteral(" (SoX wrote no ") + wavName + QLatin1Char(')'));
}

std::optional<QString> DrcProcessor::parseResultsFileForImpulseCenter(const QString &outputName)
{
    return ImpulseCenter::parseResultsFile(outputName);
}

void DrcProcessor::generateWavFile(const QString &rate, FilterType type)
{
    const QString u = FilterTypes::upperName(type);
    const QString folder = options.getRoomCorrectionRootPath().value_or(QString()) + ToolFolder::convolverFiltersSlash;
    steps.showStatus(QStringLiteral("Generating ") + rate + QStringLiteral(" stereo WAV file"));
    SoxProcessor(options).createWavFromRawPcm(
        folder + QStringLiteral("LeftSpeaker") + rate + u + QStringLiteral(".pcm"),
        folder + QStringLiteral("RightSpeaker") + rate + u + QStringLiteral(".pcm"),
        folder + QStringLiteral("Stereo") + rate + u + QStringLiteral(".wav"), rate, true);
}

QString DrcProcessor::getImpulseCenter() const
{
    std::lock_guard lock(centerMutex);
    return impulseCenter;
}

void DrcProcessor::setImpulseCenter(const QString &center)
{
    std::lock_guard lock(centerMutex);
    impulseCenter = center;
}
