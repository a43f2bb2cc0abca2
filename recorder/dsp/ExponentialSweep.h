#pragma once

#include <cstddef>
#include <vector>

// An exponential (logarithmic) sine sweep. Its harmonic distortion products
// land before the linear response after deconvolution, so they fall outside
// the impulse response that is kept.
class ExponentialSweep {
public:
    // The level is the peak amplitude; the default leaves 6 dB of headroom.
    ExponentialSweep(int rate, double startHz, double endHz, double seconds, double level = 0.5);

    int rate() const { return rate_; }
    double startHz() const { return startHz_; }
    double endHz() const { return endHz_; }
    double level() const { return level_; }
    const std::vector<float> &samples() const { return samples_; }
    std::size_t fadeInLength() const { return fadeIn_; }
    std::size_t fadeOutLength() const { return fadeOut_; }

private:
    int rate_;
    double startHz_;
    double endHz_;
    double level_;
    std::size_t fadeIn_ = 0;
    std::size_t fadeOut_ = 0;
    std::vector<float> samples_;
};
