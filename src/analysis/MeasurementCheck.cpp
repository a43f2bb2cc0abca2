/*
 * Measures a recorded impulse response and puts the result into words. The figures are taken from
 * the samples first; the level curve and the warnings then build on those figures, so the curve
 * needs the same samples and rate they came from. The expected length and pre-roll are also what
 * an imported response is placed by.
 */
#include "MeasurementCheck.h"

#include <algorithm>
#include <cmath>

namespace {

// A sound in air at room temperature covers 34.3 cm per millisecond.
constexpr double centimetresPerMillisecond = 34.3;
// Noise has a crest factor of about 13 dB over a file of this length; even a
// reverberant room's impulse stands more than 40 dB above its file's RMS.
constexpr double clearImpulseCrestDb = 20.0;
// The band-limited pulse rings a little before its peak; the noise is
// measured clear of that.
constexpr double ringingMs = 5.0;

double dbOf(double magnitude)
{
    return magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -999.0;
}

double rmsOf(const std::vector<float> &samples, qsizetype begin, qsizetype end)
{
    double sum = 0.0;
    for (qsizetype i = begin; i < end; ++i)
        sum += double(samples[i]) * double(samples[i]);
    // The range excludes its end; an empty one gives 0 rather than a division by zero.
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

} // namespace

qsizetype MeasurementCheck::expectedLength(int rate)
{
    return rate > 48000 ? 262144 : 131072;
}

qsizetype MeasurementCheck::preRoll(int rate)
{
    return rate / 10;
}

MeasurementCheck::Figures MeasurementCheck::of(const std::vector<float> &samples, int rate)
{
    Figures figures;
    if (samples.empty() || rate <= 0)
        return figures;
    const auto peak =
        std::max_element(samples.begin(), samples.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    figures.peakIndex = peak - samples.begin();
    const double peakMagnitude = std::fabs(*peak);
    figures.peakDbfs = dbOf(peakMagnitude);
    // Counted from the pre-roll: at 48000 Hz a peak at sample 5040 lies 240 past 4800, so 5 ms. An
    // earlier peak gives a negative arrival.
    figures.arrivalMs = double(figures.peakIndex - preRoll(rate)) * 1000.0 / rate;

    const auto noiseEnd = figures.peakIndex - qsizetype(std::lround(ringingMs * rate / 1000.0));
    // With less than a millisecond left ahead of the ringing, the ratio stays unset and no noise
    // warning can follow.
    if (noiseEnd >= rate / 1000) {
        const double noise = rmsOf(samples, 0, noiseEnd);
        figures.signalToNoiseDb = noise > 0.0 ? dbOf(peakMagnitude) - dbOf(noise) : 999.0;
    }
    const double whole = rmsOf(samples, 0, qsizetype(samples.size()));
    // A peak of 0.5 (-6 dB) over a whole-file RMS of 0.01 (-40 dB) stands 34 dB clear and passes.
    figures.clearImpulse = peakMagnitude > 0.0 && dbOf(peakMagnitude) - dbOf(whole) >= clearImpulseCrestDb;
    return figures;
}

QList<QPointF> MeasurementCheck::levelAroundPeak(const std::vector<float> &samples, int rate, const Figures &figures)
{
    QList<QPointF> points;
    if (figures.peakIndex < 0 || rate <= 0)
        return points;
    const qsizetype before = qsizetype(std::lround(0.005 * rate));
    const qsizetype after = qsizetype(std::lround(0.050 * rate));
    const qsizetype first = std::max<qsizetype>(0, figures.peakIndex - before);
    const qsizetype last = std::min<qsizetype>(qsizetype(samples.size()) - 1, figures.peakIndex + after);
    // Time is relative to the peak, which sits at 0 ms; the -120 dB floor keeps silent samples
    // from stretching the curve down to -999.
    for (qsizetype i = first; i <= last; ++i)
        points.append(QPointF(double(i - figures.peakIndex) * 1000.0 / rate,
                              std::max(-120.0, dbOf(std::fabs(samples[std::size_t(i)])))));
    return points;
}

QString MeasurementCheck::arrivalDifference(double leftArrivalMs, double rightArrivalMs)
{
    const double difference = rightArrivalMs - leftArrivalMs;
    const double milliseconds = std::fabs(difference);
    // Anything smaller would be shown as 0.00 ms. Arrivals of 1.0 left and 1.5 right give "Right
    // arrives 0.50 ms (17 cm) later".
    if (milliseconds < 0.005)
        return QStringLiteral("Both speakers arrive together");
    return QStringLiteral("%1 arrives %2 ms (%3 cm) later")
        .arg(difference > 0 ? QStringLiteral("Right") : QStringLiteral("Left"))
        .arg(QString::number(milliseconds, 'f', 2))
        .arg(std::lround(milliseconds * centimetresPerMillisecond));
}

QStringList MeasurementCheck::warnings(const Figures &figures, bool clipped, std::optional<double> driftPpm)
{
    QStringList words;
    if (clipped)
        words << QStringLiteral("clipped: lower the input level");
    // Level and noise are judged only with a clear impulse, since otherwise the peak may be just
    // the loudest bit of noise.
    if (!figures.clearImpulse)
        words << QStringLiteral("no clear impulse");
    else if (figures.peakDbfs <= quietPeakDbfs)
        words << QStringLiteral("too quiet: raise the level");
    if (figures.clearImpulse && figures.signalToNoiseDb && *figures.signalToNoiseDb < noisySignalToNoiseDb)
        words << QStringLiteral("noisy (%1 dB above the noise)").arg(QString::number(*figures.signalToNoiseDb, 'f', 1));
    if (driftPpm && std::fabs(*driftPpm) > 2.0)
        words << QStringLiteral("clock drift corrected (%1%2 ppm)")
                     .arg(*driftPpm > 0 ? QStringLiteral("+") : QString())
                     .arg(QString::number(*driftPpm, 'f', 1));
    return words;
}
