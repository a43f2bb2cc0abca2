#pragma once

#include "SweepProgress.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

// Judges one speaker's new recording after the sweep script has run. The
// recording job only knows that it must ask; the signal analysis that
// answers lives above the core's measurement part, so it is handed in.
class RecordingChecker {
public:
    // What one recorded impulse response says about the measurement: how
    // loud, how clean and when the sound arrived.
    struct Figures {
        qsizetype peakIndex = -1;
        double peakDbfs = -999.0;
        // Against the RMS noise of the pre-roll; none when there is too little
        // pre-roll before the peak to measure it.
        std::optional<double> signalToNoiseDb;
        // From time zero to the peak.
        double arrivalMs = 0.0;
        // A peak standing well out of the whole file; noise has none.
        bool clearImpulse = false;
    };

    struct Outcome {
        bool accepted = false;
        // The check that failed, in plain words; empty when accepted.
        QString problem;
        // Whether a previous recording is in place again after a failure.
        bool previousBack = false;
        std::optional<Figures> figures;
        QList<QPointF> levelAroundPeak;
        QStringList warnings;
    };

    virtual ~RecordingChecker() = default;

    // `run` is what the recorder said in that speaker's run; `newFile` the
    // recording it left in the sample folder, empty when none came back.
    // Fills everything but `previousBack`.
    virtual Outcome check(const SweepProgress::Run &run, const QString &newFile, int rate) const = 0;
};
