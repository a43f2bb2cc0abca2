/*
 * Feeds a looped signal to one output channel and gathers the peak and the sum of squares of one
 * input channel in atomics, which take reads and resets. duplex serves a combined callback, while
 * playback and capture can serve separate ones, since neither touches a field that the other
 * changes.
 */
#include "LevelCheck.h"

#include <algorithm>
#include <cmath>

LevelCheck::LevelCheck(std::vector<float> loop, int outChannels, int outChannel, int inChannels, int inChannel)
    : loop_(std::move(loop)), outChannels_(outChannels), outChannel_(outChannel), inChannels_(inChannels),
      inChannel_(inChannel)
{
    // playback reads loop_[position_] without a test, so an empty loop becomes one silent sample.
    if (loop_.empty())
        loop_.assign(1, 0.0f);
}

void LevelCheck::duplex(const float *input, float *output, unsigned long frames)
{
    playback(output, frames);
    capture(input, frames);
}

void LevelCheck::playback(float *output, unsigned long frames)
{
    for (unsigned long f = 0; f < frames; ++f) {
        const float v = loop_[position_];
        position_ = position_ + 1 == loop_.size() ? 0 : position_ + 1;
        for (int c = 0; c < outChannels_; ++c)
            output[f * outChannels_ + c] = c == outChannel_ ? v : 0.0f;
    }
    played_.fetch_add(frames, std::memory_order_release);
}

void LevelCheck::capture(const float *input, unsigned long frames)
{
    if (!input)
        return;
    float peak = 0.0f;
    double sum = 0.0;
    for (unsigned long f = 0; f < frames; ++f) {
        const float v = input[f * inChannels_ + inChannel_];
        peak = std::max(peak, std::fabs(v));
        sum += static_cast<double>(v) * v;
    }
    // A failed exchange reloads seen, so the loop ends once the stored peak is at least this
    // block's.
    float seen = peak_.load(std::memory_order_relaxed);
    while (peak > seen && !peak_.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
    }
    sumSquares_.fetch_add(sum, std::memory_order_relaxed);
    frames_.fetch_add(frames, std::memory_order_release);
}

LevelCheck::Reading LevelCheck::take()
{
    Reading r;
    // Taken first, with acquire, to pair with the release on capture's last step: the peaks and
    // sums behind the frames counted here are then visible.
    r.frames = frames_.exchange(0, std::memory_order_acquire);
    r.peak = peak_.exchange(0.0f, std::memory_order_relaxed);
    const double sum = sumSquares_.exchange(0.0, std::memory_order_relaxed);
    r.rms = r.frames > 0 ? std::sqrt(sum / static_cast<double>(r.frames)) : 0.0;
    return r;
}
