/*
 * Decides whether a new recording is accepted, from the report of the run and the impulse file it
 * left. The file is read first, then its figures and warnings are worked out, and last the ordered
 * checks yield at most one problem. Warnings do not affect the outcome: a recording is accepted
 * exactly when the problem text is empty.
 */
#include "RecordingCheck.h"

#include "SampleFiles.h"

#include <QFileInfo>

namespace {

QString decibels(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

RecordingChecker::Outcome RecordingCheck::check(const SweepProgress::Run &run, const QString &newFile, int rate) const
{
    Outcome outcome;
    std::vector<float> samples;
    QString fileProblem;
    if (newFile.isEmpty() || !QFileInfo::exists(newFile)) {
        fileProblem = QStringLiteral("no new impulse file came back");
    } else {
        // The full reader, so that an empty file, a sample cut in two or a
        // value that is not a number is named as such instead of turning into
        // a peak or a signal to noise that passes.
        const SampleFiles::Mono read = SampleFiles::readImpulse(newFile, rate);
        if (read.ok())
            samples.assign(read.samples.begin(), read.samples.end());
        else
            fileProblem = QFileInfo(newFile).fileName() + QStringLiteral(": ") + read.fault;
    }
    // This runs before the checks, so a refused recording can still carry its figures. Without
    // samples the figures stay unset, and the checks have to allow for that.
    if (!samples.empty()) {
        outcome.figures = MeasurementCheck::of(samples, rate);
        outcome.levelAroundPeak = MeasurementCheck::levelAroundPeak(samples, rate, *outcome.figures);
        outcome.warnings = MeasurementCheck::warnings(*outcome.figures, run.clipped, run.clockDriftPpm);
    }
    outcome.problem = failedCheck(run, fileProblem, samples, rate, outcome.figures);
    outcome.accepted = outcome.problem.isEmpty();
    return outcome;
}

QString RecordingCheck::failedCheck(const SweepProgress::Run &run, const QString &fileProblem,
                                    const std::vector<float> &samples, int rate,
                                    const std::optional<MeasurementCheck::Figures> &figures)
{
    // The run's own faults come before the file's, so a failed run that left no file is reported
    // as the failure and not as a missing file.
    if (run.failure)
        return QStringLiteral("the recording failed: ") + *run.failure;
    if (run.clipped)
        return QStringLiteral("the input clipped; lower the input level");
    if (!run.peakLine)
        return QStringLiteral("the recorder gave no peak level");
    if (!fileProblem.isEmpty())
        return fileProblem;
    const qsizetype expected = MeasurementCheck::expectedLength(rate);
    if (qsizetype(samples.size()) != expected)
        return QStringLiteral("the impulse file is cut off (%1 of %2 samples)").arg(samples.size()).arg(expected);
    // A peak exactly at its limit fails here, while a signal to noise exactly at its limit passes
    // below. Returning when there are no figures also keeps the later dereferences valid.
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
