/*
 * Decides in two steps whether a file's bytes are a usable filter: the header alone is judged
 * first, by notAFilter, and only when it fits are the samples decoded and split into left and
 * right. The first fault found is returned with both channels left empty.
 */
#include "StereoFloatWav.h"

#include "tools/WavReader.h"

#include <algorithm>

namespace {

// What keeps a file that WavReader can read from being a filter at `rate`.
std::string notAFilter(const WavReader::Header &head, int rate)
{
    const WavReader::Format &wav = head.format;
    if (wav.format != WavReader::formatFloat || wav.bits != 32)
        return std::to_string(wav.bits) + "-bit " + (wav.format == WavReader::formatFloat ? "float" : "integer") +
               " samples, not 32-bit float";
    if (wav.channels != 2)
        return std::to_string(wav.channels) + " channel" + (wav.channels == 1 ? "" : "s") + ", not 2";
    if (wav.rate != static_cast<std::uint32_t>(rate))
        return "sampled at " + std::to_string(wav.rate) + " Hz, not " + std::to_string(rate) + " Hz";
    // A frame is two 4-byte samples, so 8 bytes, which holds only because the format and channel
    // tests came first; 804 bytes would be 100 frames and half of another.
    if (head.presentBytes < head.dataBytes || head.dataBytes % 8 != 0)
        return "cut off: " + std::to_string(head.presentBytes) + " of its " + std::to_string(head.dataBytes) +
               " bytes of samples are there";
    const auto frames = static_cast<std::size_t>(head.dataBytes / 8);
    if (frames == 0)
        return "it holds no samples";
    if (frames > StereoFloatWav::longestFrames)
        return "too long for a filter: " + WavReader::samplesText(frames) + " per channel";
    return {};
}

} // namespace

StereoFloatWav::Samples StereoFloatWav::parse(const char *bytes, std::size_t size, int rate)
{
    Samples result;
    if (size == 0) {
        result.fault = "the file is empty";
        return result;
    }
    const WavReader::Header head = WavReader::header(bytes, size);
    result.fault = head.ok() ? notAFilter(head, rate) : head.fault;
    if (!result.ok())
        return result;
    WavReader::Samples read = WavReader::samples(bytes, size, longestFrames);
    result.fault = std::move(read.fault);
    if (!result.ok())
        return result;
    // Indexing both channels relies on notAFilter having turned away every file whose header does
    // not give exactly two.
    result.left = std::move(read.channels[0]);
    result.right = std::move(read.channels[1]);
    return result;
}
