#include "FilterHeadroom.h"

#include "FftPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>

namespace {
constexpr double lowestFrequency = 20.0;
constexpr double highestFrequency = 20000.0;
constexpr double safetyMarginDb = 0.5;
constexpr double preampStepDb = 0.5;
// At least this many bins, and at least twice the filter, so that the bins lie
// close enough together that a narrow boost's top is not missed between them.
constexpr std::size_t shortestTransform = 65536;
// Rounding noise in the gain must not push an exact step to the next one.
constexpr double stepTolerance = 1e-9;
} // namespace

double largestGainDb(const std::vector<float> &channel, int rate)
{
    if (channel.empty() || rate <= 0)
        return -std::numeric_limits<double>::infinity();
    const std::size_t n = FftPlans::powerOfTwoAtLeast(std::max(shortestTransform, 2 * channel.size()));
    auto bins = FftPlans::spectrum(n);
    double *reals = FftPlans::realsOf(bins.get());
    std::copy(channel.begin(), channel.end(), reals);
    FftPlans::forward(n, bins.get());

    const double binWidth = double(rate) / double(n);
    const double top = std::min(highestFrequency, rate / 2.0);
    const auto first = std::size_t(std::ceil(lowestFrequency / binWidth));
    const auto last = std::min(n / 2, std::size_t(std::floor(top / binWidth)));
    double largestPower = 0.0;
    for (std::size_t k = first; k <= last; ++k)
        largestPower = std::max(largestPower, std::norm(bins[k]));
    if (!(largestPower > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(largestPower);
}

double recommendedPreampDb(double largestGainDb)
{
    const double needed = largestGainDb + safetyMarginDb;
    if (!std::isfinite(needed) || needed <= 0.0)
        return 0.0;
    return -std::ceil(needed / preampStepDb - stepTolerance) * preampStepDb;
}

double preampFactor(double preampDb)
{
    return std::pow(10.0, preampDb / 20.0);
}

Headroom filterHeadroom(const std::vector<std::vector<float>> &channels, int rate)
{
    double largest = -std::numeric_limits<double>::infinity();
    double peak = 0.0;
    for (const auto &channel : channels) {
        largest = std::max(largest, largestGainDb(channel, rate));
        for (float sample : channel)
            peak = std::max(peak, double(std::fabs(sample)));
    }
    return {largest, peak, recommendedPreampDb(largest)};
}
