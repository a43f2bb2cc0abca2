#pragma once

#include "SweepScript.h"
#include "ToolJob.h"
#include "tools/ToolFolder.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

// The recorder's level check before a sweep: pink noise at the sweep's level
// on the left output channel, then on the right, while the recorder prints
// the input's level every 100 ms. The levels are followed from the captured
// output while the tool runs, so the user can set the gain before a
// 90-second measurement; cancel() is the Stop.
class LevelCheckRun : public ToolJob {
    Q_OBJECT

public:
    struct Level {
        double peakDbfs = -120.0;
        double rmsDbfs = -120.0;
    };

    static inline const QString outputFileName = QStringLiteral("levelCheckOutput.txt");
    // Long enough to walk to the amplifier and back.
    static constexpr int secondsPerSpeaker = 15;

    explicit LevelCheckRun(QObject *parent = nullptr);
    ~LevelCheckRun() override;

    // The playback device, both output channels, the recording device, its
    // input channel and the rate, as a recording would take them.
    void start(const SweepScript::Choice &choice);

    // The recorder's command text for one speaker, for the command
    // interpreter; none when the tool folder holds a character that line
    // cannot carry.
    static std::optional<QString> interpreterText(const SweepScript::Choice &choice, ToolFolder::Speaker speaker);

    // "Level: peak -12.3 dBFS, rms -20.1 dBFS"
    static std::optional<Level> levelOf(const QString &line);

signals:
    void level(ToolFolder::Speaker speaker, const LevelCheckRun::Level &level);
    // `problem` is empty when the check ran its time or was stopped.
    void finished(const QString &problem);

private:
    void poll();

    QTimer pollTimer;
    // Written by the worker before each run, read by the poll.
    std::shared_ptr<std::atomic<int>> speakerRunning;
    int speakerShown = -1;
    qint64 linesShown = 0;
};
