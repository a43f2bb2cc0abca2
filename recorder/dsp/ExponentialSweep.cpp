#include "ExponentialSweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

// Raised-cosine ramp from 0 (i = 0) towards 1 (i = n).
double ramp(std::size_t i, std::size_t n)
{
    return 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
}

} // namespace

ExponentialSweep::ExponentialSweep(int rate, double startHz, double endHz, double seconds, double level)
    : rate_(rate), startHz_(startHz), endHz_(endHz), level_(level)
{
    if (rate <= 0 || !(startHz > 0.0) || !(endHz > startHz) || endHz > rate / 2.0 || !(seconds > 0.0))
        throw std::invalid_argument("sweep parameters out of range");
    const auto length = static_cast<std::size_t>(std::llround(seconds * rate));
    if (length < 16)
        throw std::invalid_argument("sweep too short");

    // A start without a click needs a couple of periods of the lowest tone; the
    // end sits high enough that a few milliseconds hide the cut-off.
    const double fadeInSeconds = std::min(2.0 / startHz, 0.1 * seconds);
    const double fadeOutSeconds = std::min(0.01, 0.05 * seconds);
    fadeIn_ = std::max<std::size_t>(1, static_cast<std::size_t>(fadeInSeconds * rate));
    fadeOut_ = std::max<std::size_t>(1, static_cast<std::size_t>(fadeOutSeconds * rate));

    const double logRatio = std::log(endHz / startHz);
    const double k = 2.0 * std::numbers::pi * startHz * seconds / logRatio;
    samples_.resize(length);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double phase = k * std::expm1(t / seconds * logRatio);
        double gain = level;
        if (n < fadeIn_)
            gain *= ramp(n, fadeIn_);
        if (length - 1 - n < fadeOut_)
            gain *= ramp(length - 1 - n, fadeOut_);
        samples_[n] = static_cast<float>(gain * std::sin(phase));
    }
}
