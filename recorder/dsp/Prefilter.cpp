/*
 * Turns one channel of a stereo filter into taps already scaled by the preamp, and convolves
 * signals with them. load() checks and parses a file, then hands both channels to fromChannels(),
 * which validates the choice and builds the object. The failures they detect come back as an empty
 * optional with the reason in `error`.
 */
#include "Prefilter.h"

#include "Convolver.h"
#include "FilterHeadroom.h"
#include "StereoFloatWav.h"

#include <filesystem>
#include <fstream>
#include <iterator>

Prefilter::Prefilter(std::vector<float> taps, double preampDb, int channel)
    : taps_(std::move(taps)), preampDb_(preampDb), channel_(channel)
{
}

std::optional<Prefilter> Prefilter::load(const std::string &file, int channel, int rate, std::size_t longest,
                                         std::string &error)
{
    const std::filesystem::path path(file);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    // Has to come before `size` is used: on failure file_size returns the largest value of its
    // type, which would be reported as a file too large.
    if (ec || !in) {
        error = "Cannot read the filter \"" + file + "\"";
        return std::nullopt;
    }
    // Turned away before a byte is read: a mistaken huge file must not fill the memory.
    if (size > StereoFloatWav::largestFile) {
        error = "The filter \"" + file + "\" is too large for a filter: " + std::to_string(size >> 20) + " MB";
        return std::nullopt;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "Reading the filter \"" + file + "\" failed";
        return std::nullopt;
    }
    StereoFloatWav::Samples wav = StereoFloatWav::parse(bytes.data(), bytes.size(), rate);
    if (!wav.ok()) {
        error = "The filter \"" + file + "\" is not a stereo 32-bit float WAV at " + std::to_string(rate) +
                " Hz: " + wav.fault;
        return std::nullopt;
    }
    const std::vector<std::vector<float>> samples{std::vector<float>(wav.left.begin(), wav.left.end()),
                                                  std::vector<float>(wav.right.begin(), wav.right.end())};
    auto prefilter = fromChannels(samples, channel, rate, longest, error);
    // The reasons from fromChannels() start with a verb, so the file's name fits in front: The
    // filter "x.wav" has no channel 3.
    if (!prefilter)
        error = "The filter \"" + file + "\" " + error;
    return prefilter;
}

std::optional<Prefilter> Prefilter::fromChannels(const std::vector<std::vector<float>> &samples, int channel, int rate,
                                                 std::size_t longest, std::string &error)
{
    // `channel` counts from 1 and the vector from 0. Without this check a channel of 0 would turn
    // into a huge index below.
    if (channel < 1 || channel > static_cast<int>(samples.size())) {
        error = "has no channel " + std::to_string(channel) + ": its channels are 1 (left) and 2 (right)";
        return std::nullopt;
    }
    const std::vector<float> &chosen = samples[static_cast<std::size_t>(channel - 1)];
    if (chosen.empty()) {
        error = "holds no samples in channel " + std::to_string(channel);
        return std::nullopt;
    }
    // The full convolution adds one sample less than the filter has, so a filter of exactly
    // `longest` samples still fits: 4096 taps lengthen the sweep by 4095.
    if (chosen.size() > longest) {
        error = "is " + std::to_string(chosen.size()) + " samples long, longer than the sweep's tail of " +
                std::to_string(longest) + " samples at " + std::to_string(rate) +
                " Hz: the end of the filtered sweep would not be recorded";
        return std::nullopt;
    }
    // The preamp is the whole filter's, both channels, as the convolver set-ups apply it.
    const double preampDb = filterHeadroom(samples, rate).recommendedPreampDb;
    const double factor = preampFactor(preampDb);
    std::vector<float> taps(chosen.size());
    for (std::size_t k = 0; k < taps.size(); ++k)
        taps[k] = static_cast<float>(chosen[k] * factor);
    return Prefilter(std::move(taps), preampDb, channel);
}

std::vector<float> Prefilter::convolve(const std::vector<float> &a, const std::vector<float> &b)
{
    // Widened to double for the transform and rounded to float once at the end. Inputs of 1000 and
    // 200 samples give 1199.
    const std::vector<double> x(a.begin(), a.end());
    const std::vector<double> y(b.begin(), b.end());
    Convolver convolver(x);
    const auto result = convolver.with(y);
    return std::vector<float>(result.begin(), result.end());
}
