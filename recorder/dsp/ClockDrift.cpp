#include "ClockDrift.h"

#include "MeasurementLayout.h"
#include "PulseComparison.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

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
// at `phases` fractional offsets (interpolated linearly between them). 64
// taps a side with this window pass 20 kHz at 44100 with an error below
// -60 dB; 32 left the top of the band to the window's transition.
constexpr int taps = 64;
constexpr int phases = 1024;
constexpr double kaiserBeta = 10.0;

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
    // The first pulse's arrival, reflections and all, sought in the second
    // over every lag a drift (or a slip) could make: a strong early
    // reflection can be the larger sample in one marker and not in the
    // other, so no single sample decides. The rest of the first window is
    // left out, as only noise would come of it.
    const double distance = static_cast<double>(endMarker - startMarker);
    const auto reach = static_cast<std::size_t>(std::ceil(searchLimit * 1e-6 * distance)) + 2;
    const int rate = marker.chirp().rate();
    constexpr double low = MeasurementLayout::referenceStartHz, high = MeasurementLayout::referenceEndHz;
    const std::size_t length = PulseComparison::partLength(rate);
    const auto from = static_cast<std::ptrdiff_t>(a.delay) - static_cast<std::ptrdiff_t>(length / 4 + reach);
    auto arrival = PulseComparison::part(first, from, length + 2 * reach);
    std::fill(arrival.begin(), arrival.begin() + static_cast<std::ptrdiff_t>(reach), 0.0f);
    std::fill(arrival.end() - static_cast<std::ptrdiff_t>(reach), arrival.end(), 0.0f);
    const auto around = PulseComparison::part(last, from, length + 2 * reach);
    const auto whole =
        static_cast<std::ptrdiff_t>(std::lround(PulseComparison::lag(arrival, around, reach, rate, low, high)));
    const double moved = PulseComparison::lagAround(first, last, a.delay, whole, length, rate, low, high);
    e.measured = true;
    e.ppm = moved / distance * 1e6;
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
