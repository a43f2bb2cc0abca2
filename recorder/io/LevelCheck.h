#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

// The sample traffic of a level check: a noise loop played on one output
// channel, and the level of one input channel gathered until the next
// reading. The callbacks add and the reading thread takes, without a lock.
class LevelCheck {
public:
    struct Reading {
        float peak = 0.0f; // largest magnitude
        double rms = 0.0;
        std::size_t frames = 0;
    };

    LevelCheck(std::vector<float> loop, int outChannels, int outChannel, int inChannels, int inChannel);

    void duplex(const float *input, float *output, unsigned long frames);
    void playback(float *output, unsigned long frames);
    void capture(const float *input, unsigned long frames);

    // The level since the previous reading, which starts the next one.
    Reading take();
    std::size_t played() const { return played_.load(std::memory_order_acquire); }

private:
    std::vector<float> loop_;
    int outChannels_;
    int outChannel_;
    int inChannels_;
    int inChannel_;
    std::size_t position_ = 0; // touched by the output callback only
    std::atomic<std::size_t> played_{0};
    std::atomic<float> peak_{0.0f};
    std::atomic<double> sumSquares_{0.0};
    std::atomic<std::size_t> frames_{0};
};
