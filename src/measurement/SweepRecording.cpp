#include "SweepRecording.h"

#include "PreviousRecordings.h"
#include "RecorderProgram.h"
#include "SweepProgress.h"
#include "tools/ScriptRunner.h"

#include <QFile>

namespace {

QString decibels(double value)
{
    return QString::number(value, 'f', 1);
}

void restoreBoth(PreviousRecordings &previous)
{
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers)
        previous.restore(speaker);
}

} // namespace

SweepRecording::SweepRecording(QObject *parent) : ToolJob(parent)
{
    pollTimer.setInterval(100);
    connect(&pollTimer, &QTimer::timeout, this, &SweepRecording::poll);
}

SweepRecording::~SweepRecording() = default;

QString SweepRecording::failedCheck(const SweepProgress::Run &run, const std::optional<std::vector<float>> &samples,
                                    int rate, const std::optional<MeasurementCheck::Figures> &figures)
{
    if (run.failure)
        return QStringLiteral("the recording failed: ") + *run.failure;
    if (run.clipped)
        return QStringLiteral("the input clipped; lower the input level");
    if (!run.peakLine)
        return QStringLiteral("the recorder gave no peak level");
    if (!samples)
        return QStringLiteral("no new impulse file came back");
    const qsizetype expected = MeasurementCheck::expectedLength(rate);
    if (qsizetype(samples->size()) != expected)
        return QStringLiteral("the impulse file is cut off (%1 of %2 samples)").arg(samples->size()).arg(expected);
    if (!figures || figures->peakDbfs <= MeasurementCheck::lowestPeakDbfs)
        return QStringLiteral("too quiet: the peak is %1 dBFS, not above %2 dBFS")
            .arg(decibels(figures ? figures->peakDbfs : -999.0), decibels(MeasurementCheck::lowestPeakDbfs));
    if (!figures->signalToNoiseDb)
        return QStringLiteral("the impulse comes too early to measure the noise before it");
    if (*figures->signalToNoiseDb < MeasurementCheck::lowestSignalToNoiseDb)
        return QStringLiteral("too noisy: the peak is %1 dB above the noise, less than %2 dB")
            .arg(decibels(*figures->signalToNoiseDb), decibels(MeasurementCheck::lowestSignalToNoiseDb));
    return {};
}

void SweepRecording::start(const SweepScript::Choice &choice)
{
    if (isRunning())
        return;
    auto report = std::make_shared<Report>();
    const auto lines = SweepScript::lines(choice);
    if (!lines) {
        report->problem = QStringLiteral("the tool folder's name holds a character a script line cannot carry");
        QMetaObject::invokeMethod(
            this, [this, report] { emit finished(*report); }, Qt::QueuedConnection);
        return;
    }
    const QString program = RecorderProgram::fileName(choice.driverType);
    // The follower must not read the last run's output before the
    // interpreter starts this one's.
    QFile::remove(SweepScript::outputFileName);
    following = std::make_unique<SweepProgress>(program, choice.rate);
    launch(
        [report, lines = *lines, choice, program](const ToolStop &stop) {
            PreviousRecordings previous(choice.toolFolder, choice.rate);
            QString problem;
            if (!previous.keepAside(problem)) {
                report->problem = problem + QStringLiteral("; nothing was recorded");
                return;
            }
            const bool ran = ScriptRunner::runScript(SweepScript::scriptFileName, lines, SweepScript::outputFileName);
            if (stop.requested()) {
                report->cancelled = true;
                restoreBoth(previous);
                return;
            }
            if (!ran) {
                report->problem = QStringLiteral("the sweep script could not be run");
                restoreBoth(previous);
                return;
            }
            report->results = SweepResults::parseFile(SweepScript::outputFileName);
            SweepProgress whole(program, choice.rate);
            whole.follow(SweepScript::outputFileName);
            const int rate = choice.rate.toInt();
            for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
                const SweepProgress::Run &run = whole.run(speaker);
                if (run.programNotFound) {
                    report->problem = QStringLiteral("%1 was not found in %2")
                                          .arg(program, choice.toolFolder + ToolFolder::recorderFolder);
                }
                SpeakerOutcome &outcome = speaker == ToolFolder::Speaker::left ? report->left : report->right;
                std::optional<std::vector<float>> samples;
                if (previous.replaced(speaker))
                    samples = MeasurementCheck::readImpulseFile(previous.recordingPath(speaker));
                if (samples && !samples->empty()) {
                    outcome.figures = MeasurementCheck::of(*samples, rate);
                    outcome.levelAroundPeak = MeasurementCheck::levelAroundPeak(*samples, rate, *outcome.figures);
                    outcome.warnings = MeasurementCheck::warnings(*outcome.figures, run.clipped, run.clockDriftPpm);
                }
                outcome.problem = failedCheck(run, samples, rate, outcome.figures);
                outcome.accepted = outcome.problem.isEmpty();
                if (outcome.accepted) {
                    previous.discard(speaker);
                } else {
                    const bool restored = previous.restore(speaker);
                    outcome.previousBack = restored && previous.hadPrevious(speaker);
                }
            }
        },
        [this, report] {
            pollTimer.stop();
            poll();
            emit finished(*report);
        });
    pollTimer.start();
}

void SweepRecording::poll()
{
    if (!following)
        return;
    const ToolFolder::Speaker speaker = following->speaker();
    const std::optional<int> percent = following->percent();
    following->follow(SweepScript::outputFileName);
    if (following->speaker() != speaker || following->percent() != percent)
        emit progress(following->speaker(), following->percent().value_or(-1));
}
