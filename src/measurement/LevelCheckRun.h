#pragma once

#include "SweepScript.h"
#include "ToolJob.h"
#include "tools/ToolFolder.h"

#include <QString>
#include <QStringList>
#include <optional>

// The recorder's level check before a sweep: pink noise at the sweep's level
// on the left output channel, then on the right, while the recorder prints
// the input's level every 100 ms, so the user can set the gain before a
// 90-second measurement; cancel() is the Stop. The recorder is started
// directly, its standard input held open: closing it is the stop every
// system understands, and it ends the check at once when no pipe is held.
class LevelCheckRun : public ToolJob {
    Q_OBJECT

public:
    struct Level {
        double peakDbfs = -120.0;
        double rmsDbfs = -120.0;
    };

    // Long enough to turn a gain knob and watch the level settle; Stop ends
    // the check sooner.
    static constexpr int secondsPerSpeaker = 30;
    // Where a good sweep's input peak sits: loud enough above the room's
    // noise, and room to spare below clipping for the sweep's louder parts.
    static constexpr double goodPeakLowDbfs = -20.0;
    static constexpr double goodPeakHighDbfs = -6.0;

    // The whole check's seconds left while `speaker` plays, `msIntoTurn`
    // after its turn began: the right speaker's turn follows the left's.
    static int secondsLeft(ToolFolder::Speaker speaker, qint64 msIntoTurn);

    explicit LevelCheckRun(QObject *parent = nullptr);
    ~LevelCheckRun() override;

    // The playback device, both output channels, the recording device, its
    // input channel and the rate, as a recording would take them.
    void start(const SweepScript::Choice &choice);

    // The recorder's arguments for one speaker's check.
    static QStringList arguments(const SweepScript::Choice &choice, ToolFolder::Speaker speaker);

    // "Level: peak -12.3 dBFS, rms -20.1 dBFS"
    static std::optional<Level> levelOf(const QString &line);

signals:
    void level(ToolFolder::Speaker speaker, const LevelCheckRun::Level &level);
    // `problem` is empty when the check ran its time or was stopped.
    void finished(const QString &problem);
};
