#include "LevelCheckRun.h"

#include <algorithm>

#include "RecorderCommand.h"
#include "RecorderProgram.h"
#include "tools/ToolProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

namespace {

// The recorder prints this on every clean end of the check, whether its time
// was up or its input was closed; a run that stops without it did not finish.
const QString endLine = QStringLiteral("Level check ended:");

// Opening the devices and closing them again, beside the check's own time.
constexpr qint64 startAndEndGraceMilliseconds = 20 * 1000;

// What the recorder has said so far in one run of the check.
struct Heard {
    QString failure;
    bool level = false;
    bool ended = false;

    void read(QProcess &recorder, const QString &rate, const std::function<void(const LevelCheckRun::Level &)> &show)
    {
        while (recorder.canReadLine()) {
            const QString line = QString::fromLocal8Bit(recorder.readLine()).trimmed();
            if (const auto reading = LevelCheckRun::levelOf(line)) {
                level = true;
                show(*reading);
            } else if (line.startsWith(endLine)) {
                ended = true;
            } else if (const auto said = RecorderProgram::failureOf(line))
                failure = RecorderProgram::failureInPlainWords(*said, rate);
        }
    }
};

// What one run of the check ended with: empty when it ran its time or was
// stopped, otherwise the reason in plain words; none when the recorder could
// not be started.
std::optional<QString> runOne(const QString &program, const QStringList &arguments, const QString &rate,
                              const RunningTools::Group &tools,
                              const std::function<void(const LevelCheckRun::Level &)> &show)
{
    const QString programName = QFileInfo(program).fileName();
    const qint64 deadline = LevelCheckRun::secondsPerSpeaker * qint64{1000} + startAndEndGraceMilliseconds;
    QProcess recorder;
    recorder.setProgram(program);
    recorder.setArguments(arguments);
    recorder.setProcessChannelMode(QProcess::MergedChannels);
    const ToolProcess::Started started(recorder);
    if (started.how() == ToolProcess::Started::How::notStarted)
        return std::nullopt;
    if (started.how() == ToolProcess::Started::How::refused)
        return QString();
    QElapsedTimer sinceStart;
    sinceStart.start();
    Heard heard;
    bool stopping = false;
    bool overdue = false;
    QElapsedTimer sinceStop;
    while (recorder.state() != QProcess::NotRunning) {
        recorder.waitForReadyRead(100);
        heard.read(recorder, rate, show);
        if (tools.isStopping() && !stopping) {
            stopping = true;
            sinceStop.start();
            recorder.closeWriteChannel();
        }
        // A recorder that does not answer the closed input in time is ended,
        // and so is one that runs on past the check's own time: a stream that
        // hangs in the host must not hold the tab for ever.
        if (!stopping && !overdue && recorder.state() != QProcess::NotRunning && sinceStart.elapsed() > deadline)
            overdue = true;
        if ((stopping && sinceStop.elapsed() > ToolJob::cancelGraceMilliseconds) || overdue) {
            recorder.kill();
            recorder.waitForFinished(10 * 1000);
        }
    }
    heard.read(recorder, rate, show);
    if (stopping)
        return QString();
    if (overdue)
        return QStringLiteral("%1 did not finish the check within %2 s and was ended")
            .arg(programName)
            .arg(deadline / 1000);
    if (!heard.failure.isEmpty())
        return heard.failure;
    // A recorder that crashed or was ended from outside says nothing of why;
    // its silence, or a level or two before it, must not pass for a check
    // that ran.
    if (!heard.level)
        return QStringLiteral("%1 ended without a level reading").arg(programName);
    if (!heard.ended)
        return QStringLiteral("%1 ended without finishing the check").arg(programName);
    return QString();
}

} // namespace

LevelCheckRun::LevelCheckRun(QObject *parent) : ToolJob(parent) {}

LevelCheckRun::~LevelCheckRun() = default;

QStringList LevelCheckRun::arguments(const SweepScript::Choice &choice, ToolFolder::Speaker speaker)
{
    return RecorderCommand::levelCheckArguments(choice, speaker, secondsPerSpeaker);
}

std::optional<LevelCheckRun::Level> LevelCheckRun::levelOf(const QString &line)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^Level: peak (-?\d+(?:\.\d+)?) dBFS, rms (-?\d+(?:\.\d+)?) dBFS\s*$)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return Level{match.captured(1).toDouble(), match.captured(2).toDouble()};
}

void LevelCheckRun::start(const SweepScript::Choice &choice)
{
    if (isRunning())
        return;
    const QString name = RecorderProgram::fileName(choice.driverType);
    const QString folder = RecorderProgram::folderIn(choice.toolFolder);
    const QString program = ToolFolder::fileSystemPath(RecorderProgram::pathIn(choice.toolFolder, choice.driverType));
    auto problem = std::make_shared<QString>();
    launch(
        [this, problem, name, folder, program, choice](const RunningTools::Group &tools) {
            for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
                const std::optional<QString> failure =
                    runOne(program, arguments(choice, speaker), choice.rate, tools,
                           [this, speaker](const Level &l) { post([this, speaker, l] { emit level(speaker, l); }); });
                if (!failure) {
                    *problem = RecorderProgram::notFound(name, folder);
                    return;
                }
                if (!failure->isEmpty()) {
                    *problem = ToolFolder::speakerName(speaker) + QStringLiteral(" speaker: ") + *failure;
                    return;
                }
                if (tools.isStopping())
                    return;
            }
        },
        [this, problem] { emit finished(*problem); });
}

int LevelCheckRun::secondsLeft(ToolFolder::Speaker speaker, qint64 msIntoTurn)
{
    const qint64 turnLeft = std::max<qint64>(0, qint64(secondsPerSpeaker) * 1000 - std::max<qint64>(0, msIntoTurn));
    // Whole seconds rounded up, so the count reaches 0 only at the end.
    const int seconds = static_cast<int>((turnLeft + 999) / 1000);
    return seconds + (speaker == ToolFolder::Speaker::left ? secondsPerSpeaker : 0);
}
