#pragma once

#include "measurement/RecordingChecker.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What one recorded impulse response says about the measurement: how loud,
// how clean and when the sound arrived. The recorder writes headerless mono
// 32-bit float with a fixed length per rate and a pre-roll of a tenth of a
// second before time zero, so the samples before the arrival hold the
// measurement's own noise.
class MeasurementCheck {
public:
    using Figures = RecordingChecker::Figures;

    // Below this the recording is too faint to be trusted at all, and below
    // the second the noise would shape the filter.
    static constexpr double lowestPeakDbfs = -40.0;
    static constexpr double lowestSignalToNoiseDb = 30.0;
    // Where a measurement still works but deserves a word of warning.
    static constexpr double quietPeakDbfs = -35.0;
    static constexpr double noisySignalToNoiseDb = 40.0;

    static qsizetype expectedLength(int rate);
    static qsizetype preRoll(int rate);

    static Figures of(const std::vector<float> &samples, int rate);

    // The level in dBFS from 5 ms before to 50 ms after the peak, as
    // (milliseconds from the peak, dB) points, floored at -120 dB.
    static QList<QPointF> levelAroundPeak(const std::vector<float> &samples, int rate, const Figures &figures);

    // "Right arrives 0.29 ms (10 cm) later", from both arrival times.
    static QString arrivalDifference(double leftArrivalMs, double rightArrivalMs);

    // The plain-word warnings for one speaker. `clipped` and `driftPpm` come
    // from the recorder's report of that run.
    static QStringList warnings(const Figures &figures, bool clipped, std::optional<double> driftPpm);
};
