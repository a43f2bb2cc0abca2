#pragma once

#include "RecordingChecker.h"
#include "SweepProgress.h"
#include "SweepResults.h"
#include "SweepScript.h"
#include "ToolJob.h"
#include "tools/ToolFolder.h"

#include <QList>
#include <QPointF>
#include <QTimer>
#include <memory>
#include <optional>

// Records both speakers off the GUI thread: keeps the previous pair of this
// rate aside, runs the sweep script as it always ran, then checks each new
// file and puts the previous one back where the new one fails.
class SweepRecording : public ToolJob {
    Q_OBJECT

public:
    using SpeakerOutcome = RecordingChecker::Outcome;

    struct Report {
        bool cancelled = false;
        // Why nothing was recorded at all; empty otherwise.
        QString problem;
        SweepResults results;
        SpeakerOutcome left;
        SpeakerOutcome right;
        const SpeakerOutcome &of(ToolFolder::Speaker speaker) const
        {
            return speaker == ToolFolder::Speaker::left ? left : right;
        }

        // The status line's words for the run at `rate` Hz: cancelled,
        // nothing recorded and why, or each speaker kept or not.
        QString statusText(const QString &rate) const;
        // A speaker's check: its peak, signal to noise and arrival, whether
        // it was kept and its warnings; empty without figures.
        QString checkText(ToolFolder::Speaker speaker) const;
        // Whether both speakers were kept with figures, so their arrivals compare.
        bool arrivalsCompare() const;
        // What an arrival difference is worth, after it on the same line.
        static QString timingNote(bool timedByReference);
    };

    // A sweep of 45 s, with its lead-in, tail and deconvolution.
    static constexpr int secondsPerSpeaker = 49;

    explicit SweepRecording(std::shared_ptr<const RecordingChecker> checker, QObject *parent = nullptr);
    ~SweepRecording() override;

    void start(const SweepScript::Choice &choice);

signals:
    // `percent` is -1 before the speaker's first progress line.
    void progress(ToolFolder::Speaker speaker, int percent);
    void finished(const SweepRecording::Report &report);

private:
    void poll();

    std::shared_ptr<const RecordingChecker> checker;
    QTimer pollTimer;
    std::unique_ptr<SweepProgress> following;
};
