#include "LevelCheckRun.h"

#include "RecorderProgram.h"
#include "tools/ScriptRunner.h"
#include "tools/ScriptText.h"

#include <QFile>
#include <QRegularExpression>

LevelCheckRun::LevelCheckRun(QObject *parent) : ToolJob(parent), speakerRunning(std::make_shared<std::atomic<int>>(-1))
{
    pollTimer.setInterval(100);
    connect(&pollTimer, &QTimer::timeout, this, &LevelCheckRun::poll);
}

LevelCheckRun::~LevelCheckRun() = default;

std::optional<QString> LevelCheckRun::interpreterText(const SweepScript::Choice &choice, ToolFolder::Speaker speaker)
{
    const QString program = choice.toolFolder + ToolFolder::recorderFolder + QLatin1Char('\\') +
                            RecorderProgram::fileName(choice.driverType);
    // The interpreter expands "%" on its own command line and nothing escapes
    // it there, so such a folder would run something other than the recorder.
    if (!ScriptText::safeForInterpreterLine(program))
        return std::nullopt;
    const int outputChannel = speaker == ToolFolder::Speaker::left ? choice.leftChannel : choice.rightChannel;
    return QStringLiteral("\"\"%1\" -c %2 %3 %4:%5 %6:%7 1>%8 2>&1\"")
        .arg(program, choice.rate)
        .arg(secondsPerSpeaker)
        .arg(outputChannel)
        .arg(choice.playbackDevice)
        .arg(choice.inputChannel)
        .arg(choice.recordingDevice)
        .arg(outputFileName);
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
    const QString program = RecorderProgram::fileName(choice.driverType);
    std::optional<QString> texts[2];
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers)
        texts[int(speaker)] = interpreterText(choice, speaker);
    if (!texts[0] || !texts[1]) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit finished(QStringLiteral("the tool folder's name holds a character the recorder's command "
                                             "line cannot carry (\", % or a line break)"));
            },
            Qt::QueuedConnection);
        return;
    }
    auto problem = std::make_shared<QString>();
    speakerShown = -1;
    linesShown = 0;
    launch(
        [problem, left = *texts[0], right = *texts[1], program, choice,
         running = speakerRunning](const RunningTools::Group &tools) {
            for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
                // The follower must not show the last run's levels as this one's.
                QFile::remove(outputFileName);
                running->store(int(speaker));
                const bool ran = ScriptRunner::runInterpreter(speaker == ToolFolder::Speaker::left ? left : right);
                if (tools.isStopping())
                    break;
                const auto lines = RecorderProgram::readLines(outputFileName);
                if (!ran || !lines) {
                    *problem = QStringLiteral("%1 did not run its level check").arg(program);
                    break;
                }
                for (const QString &line : *lines) {
                    if (RecorderProgram::isProgramNotFound(line))
                        *problem = QStringLiteral("%1 was not found in %2")
                                       .arg(program, choice.toolFolder + ToolFolder::recorderFolder);
                    else if (const auto failure = RecorderProgram::failureOf(line))
                        *problem = ToolFolder::speakerName(speaker) + QStringLiteral(" speaker: ") +
                                   RecorderProgram::failureInPlainWords(*failure, choice.rate);
                }
                if (!problem->isEmpty())
                    break;
            }
            running->store(-1);
        },
        [this, problem] {
            pollTimer.stop();
            emit finished(*problem);
        });
    pollTimer.start();
}

void LevelCheckRun::poll()
{
    const int speaker = speakerRunning->load();
    if (speaker < 0)
        return;
    if (speaker != speakerShown) {
        speakerShown = speaker;
        linesShown = 0;
    }
    const auto lines = RecorderProgram::readLines(outputFileName);
    if (!lines)
        return;
    // Only the newest level counts; a meter that replays old ones lags.
    std::optional<Level> newest;
    for (qsizetype i = linesShown; i < lines->size(); ++i) {
        if (const auto found = levelOf(lines->at(i)))
            newest = found;
    }
    // A last line still being written is read again next time.
    linesShown = std::max<qint64>(linesShown, lines->size() - 1);
    if (newest)
        emit level(ToolFolder::Speaker(speaker), *newest);
}
