/*
 * Records both speakers in one background job and reports what became of each. start hands launch
 * two callbacks: the work claims the tool folder, sets the earlier recordings aside, runs the
 * script and has the checker judge each speaker's run; the second ends the polling and emits
 * finished. They share one Report, which the work fills before the second callback reads it.
 * Meanwhile a timer reads the same output file through a separate SweepProgress, so live progress
 * and the final verdict share no parser state.
 */
#include "SweepRecording.h"

#include "PreviousRecordings.h"
#include "RecorderProgram.h"
#include "SweepProgress.h"
#include "tools/ScriptRunner.h"
#include "tools/ToolFolderLock.h"

#include <QFile>

namespace {

// For the exits where no new file has been checked yet: a cancelled run, or a script that could
// not be run.
void restoreBoth(PreviousRecordings &previous)
{
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers)
        previous.restore(speaker);
}

} // namespace

SweepRecording::SweepRecording(std::shared_ptr<const RecordingChecker> checker, QObject *parent)
    : ToolJob(parent), checker(std::move(checker))
{
    pollTimer.setInterval(100);
    connect(&pollTimer, &QTimer::timeout, this, &SweepRecording::poll);
}

SweepRecording::~SweepRecording() = default;

void SweepRecording::start(const SweepScript::Choice &choice)
{
    // A call during a run is dropped without a finished signal.
    if (isRunning())
        return;
    auto report = std::make_shared<Report>();
    const auto lines = SweepScript::lines(choice);
    if (!lines) {
        report->problem = QStringLiteral("the tool folder's name holds a character a script line cannot carry");
        // Queued, so that finished comes only after start has returned.
        QMetaObject::invokeMethod(
            this, [this, report] { emit finished(*report); }, Qt::QueuedConnection);
        return;
    }
    const QString program = RecorderProgram::fileName(choice.driverType);
    // The follower must not read the last run's output before the
    // interpreter starts this one's.
    QFile::remove(SweepScript::outputFileName);
    following = std::make_unique<SweepProgress>(program, choice.rate, choice.throughFilter);
    // The work takes copies and no this: the members of this class are destroyed before ToolJob's
    // destructor asks the tools to end, so the work may still be running then.
    launch(
        [report, lines = *lines, choice, program, checker = checker](const RunningTools::Group &tools) {
            // A filter run of another Quillet reads the recordings this one replaces.
            ToolFolderLock claim(choice.toolFolder, ToolFolderLock::Kind::work);
            if (claim.tryTake() == ToolFolderLock::Outcome::heldElsewhere) {
                report->problem = QStringLiteral("a filter run is working in this tool folder; record once it has "
                                                 "finished");
                return;
            }
            PreviousRecordings previous(choice.toolFolder, choice.rate, choice.throughFilter);
            QString problem;
            if (!previous.keepAside(problem)) {
                report->problem = problem + QStringLiteral("; nothing was recorded");
                return;
            }
            const bool ran = ScriptRunner::runScript(SweepScript::scriptFileName, lines, SweepScript::outputFileName);
            // Asked before ran, so that a script ended by a cancel is reported as cancelled and
            // not as one that could not be run.
            if (tools.isStopping()) {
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
            SweepProgress whole(program, choice.rate, choice.throughFilter);
            // A new SweepProgress has consumed nothing, so this reads the output from its first
            // byte, whatever the timer has read.
            whole.follow(SweepScript::outputFileName);
            const int rate = choice.rate.toInt();
            for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
                const SweepProgress::Run &run = whole.run(speaker);
                // The loop goes on after this, so each speaker's earlier recording is still
                // settled; statusText then shows the problem in place of the two outcomes.
                if (run.programNotFound) {
                    report->problem = RecorderProgram::notFound(program, RecorderProgram::folderIn(choice.toolFolder));
                }
                SpeakerOutcome &outcome = speaker == ToolFolder::Speaker::left ? report->left : report->right;
                // The path is left empty unless the file was replaced, so that an earlier
                // recording is not judged as this run's.
                outcome =
                    checker->check(run, previous.replaced(speaker) ? previous.recordingPath(speaker) : QString(), rate);
                // The speakers are settled separately: an accepted left recording stays even if
                // the right one is turned down.
                if (outcome.accepted) {
                    previous.discard(speaker);
                } else {
                    const bool restored = previous.restore(speaker);
                    outcome.previousBack = restored && previous.hadPrevious(speaker);
                }
            }
        },
        [this, report] {
            // The last poll picks up output written since the last tick, so any progress signal
            // for it precedes finished.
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
    // Taken before follow, which may read many lines at once: a step from 12 to 15 percent within
    // one tick gives a single signal with 15. When the right speaker's record line is the last
    // thing read, the signal carries -1.
    const ToolFolder::Speaker speaker = following->speaker();
    const std::optional<int> percent = following->percent();
    following->follow(SweepScript::outputFileName);
    if (following->speaker() != speaker || following->percent() != percent)
        emit progress(following->speaker(), following->percent().value_or(-1));
}

QString SweepRecording::Report::statusText(const QString &rate) const
{
    if (cancelled)
        return QStringLiteral("Recording cancelled; the earlier recordings are kept");
    if (!problem.isEmpty())
        return QStringLiteral("Not recorded: ") + problem;
    QStringList parts;
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
        const SpeakerOutcome &outcome = of(speaker);
        const QString name = ToolFolder::speakerName(speaker) + QStringLiteral(" speaker");
        if (outcome.accepted)
            parts << name + QStringLiteral(" recorded");
        else
            parts << name + QStringLiteral(" not kept, ") + outcome.problem +
                         (outcome.previousBack ? QStringLiteral("; the previous recording is back")
                                               : QStringLiteral("; there is no earlier recording of it"));
    }
    return parts.join(QStringLiteral(". ")) + QStringLiteral(" (%1 Hz)").arg(rate);
}

QString SweepRecording::Report::checkText(ToolFolder::Speaker speaker) const
{
    const SpeakerOutcome &outcome = of(speaker);
    if (!outcome.figures)
        return {};
    const RecordingChecker::Figures &figures = *outcome.figures;
    QString text = QStringLiteral("%1: impulse peak %2 dBFS")
                       .arg(ToolFolder::speakerName(speaker), QString::number(figures.peakDbfs, 'f', 1));
    if (figures.signalToNoiseDb)
        text += QStringLiteral(", signal to noise %1 dB").arg(QString::number(*figures.signalToNoiseDb, 'f', 1));
    text += QStringLiteral(", arrives at %1 ms").arg(QString::number(figures.arrivalMs, 'f', 2));
    if (!outcome.accepted)
        text += QStringLiteral(" (not kept)");
    if (!outcome.warnings.isEmpty())
        text += QStringLiteral("\nWarning: ") + outcome.warnings.join(QStringLiteral(", "));
    return text;
}

bool SweepRecording::Report::arrivalsCompare() const
{
    return left.accepted && right.accepted && left.figures && right.figures;
}

QString SweepRecording::Report::timingNote(bool timedByReference)
{
    // Without the reference, a delay that changes by 1 ms between the runs shifts the difference
    // by 1 ms.
    return timedByReference ? QStringLiteral(" (both runs timed by the reference on the left channel)")
                            : QStringLiteral(" (without the timing reference, a true difference only where the "
                                             "sound system keeps the same delay in both runs)");
}
