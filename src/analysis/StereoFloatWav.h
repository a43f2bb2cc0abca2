#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The stereo 32-bit float WAV a finished filter is: WavReader's file, held to
// the one layout and rate a filter may have. Standard library only, so the
// sweep recorder (which links no Qt) reads a filter exactly as the Results tab
// does. Every fault is plain words about the file's contents, for a line that
// names the file.
class StereoFloatWav {
public:
    struct Samples {
        std::vector<double> left;
        std::vector<double> right;
        std::string fault;
        bool ok() const { return fault.empty(); }
    };

    // The samples of a whole file's `size` bytes at `bytes`, which must be
    // sampled at `rate`.
    static Samples parse(const char *bytes, std::size_t size, int rate);

    // A filter holds no more than this many samples per channel.
    static constexpr std::size_t longestFrames = std::size_t{1} << 24;
    // Room for a WAV file's header chunks besides its samples.
    static constexpr std::size_t headerAllowance = std::size_t{1} << 20;
    // The largest file worth reading at all.
    static constexpr std::size_t largestFile = longestFrames * 8 + headerAllowance;
};
