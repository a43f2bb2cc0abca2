/*
 * Finds when a known chirp arrives in a recording, to a fraction of a sample. locate() runs the
 * chain: pulse() cuts out a window and deconvolves it with the chirp, strongest() picks the
 * largest sample and judges whether it stands out, and strongestBetweenSamples() refines its
 * position. Delays count from the window's start, not the recording's.
 */
#include "TimingReference.h"

#include "MeasurementLayout.h"
#include "SweepDeconvolver.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

// The band-limited pulse between its samples: a Hann-windowed sinc over 32
// samples either side.
double between(const std::vector<float> &pulse, double t)
{
    constexpr int half = 32;
    const auto centre = static_cast<std::ptrdiff_t>(std::floor(t));
    double v = 0.0;
    // Takes 64 samples around t: 10.25 uses k from -21 to 42, and those outside the pulse count as
    // zero.
    for (std::ptrdiff_t k = centre - half + 1; k <= centre + half; ++k) {
        if (k < 0 || k >= static_cast<std::ptrdiff_t>(pulse.size()))
            continue;
        const double x = t - static_cast<double>(k);
        const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * x / half);
        const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        v += pulse[static_cast<std::size_t>(k)] * sinc * w;
    }
    return v;
}

} // namespace

TimingReference::TimingReference(int rate)
    : chirp_(rate, MeasurementLayout::referenceStartHz, MeasurementLayout::referenceEndHz,
             MeasurementLayout::referenceSeconds)
{
}

std::vector<float> TimingReference::pulse(const std::vector<float> &recording, std::size_t start,
                                          std::size_t window) const
{
    const std::size_t chirpLength = chirp_.samples().size();
    // A window no longer than the chirp leaves no delay to look at, and the unsigned subtraction
    // below could wrap. A window of 10000 with a chirp of 4000 yields delays 0 to 5999.
    if (start + window > recording.size() || window <= chirpLength)
        throw std::invalid_argument("reference window outside the recording");
    const std::vector<float> part(recording.begin() + static_cast<std::ptrdiff_t>(start),
                                  recording.begin() + static_cast<std::ptrdiff_t>(start + window));
    SweepDeconvolver deconvolver(chirp_, part.size());
    // Only delays whose whole chirp lies inside the window count.
    return deconvolver.impulseResponse(part, 0, 0, window - chirpLength);
}

TimingReference::Arrival TimingReference::strongest(const std::vector<float> &pulse)
{
    Arrival a;
    if (pulse.empty())
        return a;
    double sumSquares = 0.0;
    for (std::size_t k = 0; k < pulse.size(); ++k) {
        const double v = std::fabs(pulse[k]);
        sumSquares += v * v;
        // Compares magnitudes, so an inverted pulse is found too; of equal ones the earliest
        // stays.
        if (v > a.peak) {
            a.peak = v;
            a.delay = k;
        }
    }
    const double rms = std::sqrt(sumSquares / static_cast<double>(pulse.size()));
    // The peak against the RMS of the whole pulse, peak included: a lone spike in 10000 samples
    // gives 100, a constant level gives 1.
    a.clarity = rms > 0.0 ? a.peak / rms : 0.0;
    a.heard = a.clarity >= minClarity;
    return a;
}

TimingReference::Arrival TimingReference::strongestBetweenSamples(const std::vector<float> &pulse)
{
    Arrival a = strongest(pulse);
    if (!a.heard)
        return a;
    // The largest magnitude within half a sample either way, on a grid of
    // 1/64 sample refined by a parabola through its best three points.
    constexpr int steps = 32;
    const auto at = [&](int i) {
        return std::fabs(between(pulse, static_cast<double>(a.delay) + static_cast<double>(i) / (2.0 * steps)));
    };
    int best = 0;
    double bestValue = at(0);
    for (int i = -steps - 1; i <= steps + 1; ++i) {
        const double v = at(i);
        if (v > bestValue) {
            bestValue = v;
            best = i;
        }
    }
    const double left = at(best - 1), right = at(best + 1);
    const double curve = left - 2.0 * bestValue + right;
    // Only a downward curve has a maximum, so a flat top keeps the grid point. With best = 16 and
    // equal neighbours the offset is 0 and the fraction 16/64 = 0.25; a negative fraction lies
    // before `delay`. `peak` keeps the whole sample's value.
    const double offset = curve < 0.0 ? 0.5 * (left - right) / curve : 0.0;
    a.fraction = (static_cast<double>(best) + offset) / (2.0 * steps);
    return a;
}

TimingReference::Arrival TimingReference::locate(const std::vector<float> &recording, std::size_t start,
                                                 std::size_t window) const
{
    return strongestBetweenSamples(pulse(recording, start, window));
}
