#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One channel of a correction filter that the sweep is played through, so the
// measurement hears the room as it sounds with the correction in the playback
// path. The channel is scaled by the filter's recommended preamp, exactly what
// a convolver and its preamp do, so the filtered sweep cannot clip where the
// correction boosts.
class Prefilter {
public:
    // Channel `channel` (1 or 2) of the stereo 32-bit float WAV at `file`,
    // made for `rate`, no longer than `longest` samples. Empty with the reason
    // in `error` (naming the file) when it cannot be used.
    static std::optional<Prefilter> load(const std::string &file, int channel, int rate, std::size_t longest,
                                         std::string &error);
    // The same from the filter's samples already in memory.
    static std::optional<Prefilter> fromChannels(const std::vector<std::vector<float>> &channels, int channel, int rate,
                                                 std::size_t longest, std::string &error);

    // The channel's samples times the preamp's factor.
    const std::vector<float> &taps() const { return taps_; }
    double preampDb() const { return preampDb_; }
    int channel() const { return channel_; }

    // signal through the scaled filter: the full convolution, taps() - 1
    // samples longer than signal.
    std::vector<float> apply(const std::vector<float> &signal) const { return convolve(signal, taps_); }
    // The full linear convolution of a and b, by FFT in double precision.
    static std::vector<float> convolve(const std::vector<float> &a, const std::vector<float> &b);

    static constexpr int channels = 2;

private:
    Prefilter(std::vector<float> taps, double preampDb, int channel);

    std::vector<float> taps_;
    double preampDb_;
    int channel_;
};
