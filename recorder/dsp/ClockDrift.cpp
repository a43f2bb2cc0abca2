#include "ClockDrift.h"

#include "MeasurementLayout.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// A stretch of `pulse` centred on `centre`, under a Hann window, so both
// pulses are cut alike.
std::vector<double> segment(const std::vector<float> &pulse, std::ptrdiff_t centre, std::ptrdiff_t half)
{
    std::vector<double> s(static_cast<std::size_t>(2 * half + 1), 0.0);
    for (std::ptrdiff_t j = -half; j <= half; ++j) {
        const std::ptrdiff_t k = centre + j;
        if (k < 0 || k >= static_cast<std::ptrdiff_t>(pulse.size()))
            continue;
        const double w =
            0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(half + 1));
        s[static_cast<std::size_t>(j + half)] = w * pulse[static_cast<std::size_t>(k)];
    }
    return s;
}

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}

// Windowed-sinc interpolation: taps on either side, and the kernel tabulated
// at `phases` fractional offsets (interpolated linearly between them).
constexpr int taps = 32;
constexpr int phases = 1024;
constexpr double kaiserBeta = 9.0;

const std::vector<double> &kernelTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(static_cast<std::size_t>((phases + 1) * 2 * taps));
        const double norm = besselI0(kaiserBeta);
        for (int p = 0; p <= phases; ++p) {
            const double frac = static_cast<double>(p) / phases;
            for (int j = 0; j < 2 * taps; ++j) {
                const double x = static_cast<double>(j - taps + 1) - frac;
                const double r = x / taps;
                const double window = std::fabs(r) >= 1.0 ? 0.0 : besselI0(kaiserBeta * std::sqrt(1.0 - r * r)) / norm;
                const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
                t[static_cast<std::size_t>(p * 2 * taps + j)] = sinc * window;
            }
        }
        return t;
    }();
    return table;
}

} // namespace

double ClockDrift::lag(const std::vector<float> &earlier, std::size_t earlierPeak, const std::vector<float> &later,
                       std::size_t laterPeak, int rate, double lowHz, double highHz)
{
    constexpr std::ptrdiff_t half = 64;
    const auto a = segment(earlier, static_cast<std::ptrdiff_t>(earlierPeak), half);

    // Whole samples first: the largest samples of an oscillating pulse may
    // sit a period apart in the two copies.
    std::ptrdiff_t best = 0;
    double bestSum = -HUGE_VAL;
    for (std::ptrdiff_t l = -4; l <= 4; ++l) {
        const auto b = segment(later, static_cast<std::ptrdiff_t>(laterPeak) + l, half);
        double sum = 0.0;
        for (std::size_t j = 0; j < a.size(); ++j)
            sum += a[j] * b[j];
        if (sum > bestSum) {
            bestSum = sum;
            best = l;
        }
    }
    const auto b = segment(later, static_cast<std::ptrdiff_t>(laterPeak) + best, half);

    // Then the fraction, from the slope of the cross-spectrum's phase across
    // the pulses' band: a pure delay d turns it by -w d.
    constexpr std::size_t n = 512;
    double num = 0.0, den = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
        if (hz < lowHz || hz > highHz)
            continue;
        const double w = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        std::complex<double> A, B;
        for (std::size_t j = 0; j < a.size(); ++j) {
            const std::complex<double> e = std::polar(1.0, -w * static_cast<double>(j));
            A += a[j] * e;
            B += b[j] * e;
        }
        const std::complex<double> c = B * std::conj(A);
        const double weight = std::abs(c);
        num += weight * w * std::arg(c);
        den += weight * w * w;
    }
    const double fraction = den > 0.0 ? -num / den : 0.0;
    return static_cast<double>(laterPeak) + static_cast<double>(best) + fraction - static_cast<double>(earlierPeak);
}

ClockDrift::Estimate ClockDrift::estimate(const TimingReference &marker, const std::vector<float> &recording,
                                          std::size_t startMarker, std::size_t endMarker, std::size_t window)
{
    Estimate e;
    const auto first = marker.pulse(recording, startMarker, window);
    const auto last = marker.pulse(recording, endMarker, window);
    const auto a = TimingReference::strongest(first);
    const auto b = TimingReference::strongest(last);
    if (!a.heard || !b.heard) {
        e.problem = "the clock marker on the measured channel was not heard " +
                    std::string(a.heard ? "after" : "before") + " the sweep";
        return e;
    }
    const double moved = lag(first, a.delay, last, b.delay, marker.chirp().rate(), MeasurementLayout::referenceStartHz,
                             MeasurementLayout::referenceEndHz);
    e.measured = true;
    e.ppm = moved / static_cast<double>(endMarker - startMarker) * 1e6;
    return e;
}

std::vector<float> ClockDrift::resample(const std::vector<float> &recording, double ppm, std::size_t anchor)
{
    const auto &table = kernelTable();
    const double ratio = 1.0 + ppm * 1e-6;
    const auto size = static_cast<std::ptrdiff_t>(recording.size());
    std::vector<float> out(recording.size(), 0.0f);
    for (std::ptrdiff_t n = 0; n < size; ++n) {
        const double pos =
            static_cast<double>(anchor) + static_cast<double>(n - static_cast<std::ptrdiff_t>(anchor)) * ratio;
        const double whole = std::floor(pos);
        const auto i = static_cast<std::ptrdiff_t>(whole);
        if (i < -taps || i > size + taps)
            continue;
        const double p = (pos - whole) * phases;
        const int row = std::min(static_cast<int>(p), phases - 1);
        const double mix = p - row;
        const double *k0 = table.data() + static_cast<std::ptrdiff_t>(row) * 2 * taps;
        const double *k1 = k0 + 2 * taps;
        double sum = 0.0;
        const std::ptrdiff_t from = i - taps + 1;
        for (int j = 0; j < 2 * taps; ++j) {
            const std::ptrdiff_t k = from + j;
            if (k < 0 || k >= size)
                continue;
            sum += recording[static_cast<std::size_t>(k)] * (k0[j] + mix * (k1[j] - k0[j]));
        }
        out[static_cast<std::size_t>(n)] = static_cast<float>(sum);
    }
    return out;
}
