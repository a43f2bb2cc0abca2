#include "LevelCheckRun.h"

#include "RecorderProgram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

namespace {

// What one run of the check ended with: empty when it ran its time or was
// stopped, otherwise the reason in plain words; none when the recorder could
// not be started.
std::optional<QString> runOne(const QString &program, const QStringList &arguments, const QString &rate,
                              const RunningTools::Group &tools,
                              const std::function<void(const LevelCheckRun::Level &)> &show)
{
    QProcess recorder;
    recorder.setProgram(program);
    recorder.setArguments(arguments);
    recorder.setProcessChannelMode(QProcess::MergedChannels);
    recorder.start();
    if (!recorder.waitForStarted(60 * 1000))
        return std::nullopt;
    const qint64 processId = recorder.processId();
    RunningTools::Group *group = RunningTools::threadGroup();
    const auto leave = [&] {
        if (group)
            group->remove(processId);
        RunningTools::remove(processId);
    };
    if (!RunningTools::add(processId) || (group && !group->add(processId))) {
        leave();
        recorder.kill();
        recorder.waitForFinished(10 * 1000);
        return QString();
    }
    QString failure;
    bool stopping = false;
    QElapsedTimer sinceStop;
    const auto readLines = [&] {
        while (recorder.canReadLine()) {
            const QString line = QString::fromLocal8Bit(recorder.readLine()).trimmed();
            if (const auto level = LevelCheckRun::levelOf(line))
                show(*level);
            else if (const auto said = RecorderProgram::failureOf(line))
                failure = RecorderProgram::failureInPlainWords(*said, rate);
        }
    };
    while (recorder.state() != QProcess::NotRunning) {
        recorder.waitForReadyRead(100);
        readLines();
        if (tools.isStopping() && !stopping) {
            stopping = true;
            sinceStop.start();
            recorder.closeWriteChannel();
        }
        // A recorder that does not answer the closed input in time is ended.
        if (stopping && sinceStop.elapsed() > ToolJob::cancelGraceMilliseconds) {
            recorder.kill();
            recorder.waitForFinished(10 * 1000);
        }
    }
    readLines();
    leave();
    return stopping ? QString() : failure;
}

} // namespace

LevelCheckRun::LevelCheckRun(QObject *parent) : ToolJob(parent) {}

LevelCheckRun::~LevelCheckRun() = default;

QStringList LevelCheckRun::arguments(const SweepScript::Choice &choice, ToolFolder::Speaker speaker)
{
    const int outputChannel = speaker == ToolFolder::Speaker::left ? choice.leftChannel : choice.rightChannel;
    return {QStringLiteral("-c"), choice.rate, QString::number(secondsPerSpeaker),
            QStringLiteral("%1:%2").arg(outputChannel).arg(choice.playbackDevice),
            QStringLiteral("%1:%2").arg(choice.inputChannel).arg(choice.recordingDevice)};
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
    const QString folder = choice.toolFolder + ToolFolder::recorderFolder;
    const QString program = ToolFolder::fileSystemPath(folder + QLatin1Char('\\') + name);
    auto problem = std::make_shared<QString>();
    launch(
        [this, problem, name, folder, program, choice](const RunningTools::Group &tools) {
            for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
                const std::optional<QString> failure =
                    runOne(program, arguments(choice, speaker), choice.rate, tools,
                           [this, speaker](const Level &l) { post([this, speaker, l] { emit level(speaker, l); }); });
                if (!failure) {
                    *problem = QStringLiteral("%1 was not found in %2").arg(name, folder);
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
