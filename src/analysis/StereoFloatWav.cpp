#include "StereoFloatWav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;

// WAV is little-endian whatever the machine is.
std::uint32_t littleEndian(const char *data, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

double floatAt(const char *data)
{
    const std::uint32_t bits = littleEndian(data, 4);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string samplesText(std::size_t count)
{
    return count == 1 ? std::string("1 sample") : std::to_string(count) + " samples";
}

// A WAV file's "fmt " chunk, as far as a filter needs it.
struct WavFormat {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

// The samples of a "data" chunk of `size` bytes at `body`, or the fault.
StereoFloatWav::Samples readData(const char *bytes, std::size_t total, std::size_t body, std::uint32_t size,
                                 const WavFormat &wav, int rate)
{
    StereoFloatWav::Samples result;
    if (wav.format != formatFloat || wav.bits != 32) {
        result.fault = std::to_string(wav.bits) + "-bit " + (wav.format == formatFloat ? "float" : "integer") +
                       " samples, not 32-bit float";
        return result;
    }
    if (wav.channels != 2) {
        result.fault = std::to_string(wav.channels) + " channel" + (wav.channels == 1 ? "" : "s") + ", not 2";
        return result;
    }
    if (wav.rate != static_cast<std::uint32_t>(rate)) {
        result.fault = "sampled at " + std::to_string(wav.rate) + " Hz, not " + std::to_string(rate) + " Hz";
        return result;
    }
    const std::size_t present = total - body;
    if (size > present || size % 8 != 0) {
        result.fault = "cut off: " + std::to_string(std::min<std::size_t>(present, size)) + " of its " +
                       std::to_string(size) + " bytes of samples are there";
        return result;
    }
    const std::size_t frames = size / 8;
    if (frames == 0) {
        result.fault = "it holds no samples";
        return result;
    }
    if (frames > StereoFloatWav::longestFrames) {
        result.fault = "too long for a filter: " + samplesText(frames) + " per channel";
        return result;
    }
    result.left.resize(frames);
    result.right.resize(frames);
    const char *data = bytes + body;
    for (std::size_t i = 0; i < frames; ++i) {
        const double left = floatAt(data + 8 * i);
        const double right = floatAt(data + 8 * i + 4);
        if (!std::isfinite(left) || !std::isfinite(right)) {
            result.fault = "sample " + std::to_string(i) + " is not a number";
            result.left.clear();
            result.right.clear();
            return result;
        }
        result.left[i] = left;
        result.right[i] = right;
    }
    return result;
}

} // namespace

StereoFloatWav::Samples StereoFloatWav::parse(const char *bytes, std::size_t size, int rate)
{
    Samples result;
    if (size == 0) {
        result.fault = "the file is empty";
        return result;
    }
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        result.fault = "not a WAV file";
        return result;
    }
    bool haveFormat = false;
    WavFormat wav;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const char *id = bytes + at;
        const std::uint32_t chunk = littleEndian(bytes + at + 4, 4);
        const std::size_t body = at + 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (chunk < 16 || body + 16 > size) {
                result.fault = "cut off in its format header";
                return result;
            }
            wav.format = static_cast<std::uint16_t>(littleEndian(bytes + body, 2));
            wav.channels = static_cast<std::uint16_t>(littleEndian(bytes + body + 2, 2));
            wav.rate = littleEndian(bytes + body + 4, 4);
            wav.bits = static_cast<std::uint16_t>(littleEndian(bytes + body + 14, 2));
            // The extensible header carries the real format in its sub-format's first two bytes.
            if (wav.format == formatExtensible && chunk >= 26 && body + 26 <= size)
                wav.format = static_cast<std::uint16_t>(littleEndian(bytes + body + 24, 2));
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) {
                result.fault = "not a WAV file (no format header before the samples)";
                return result;
            }
            return readData(bytes, size, body, chunk, wav, rate);
        }
        // Chunks are padded to an even length.
        at = body + static_cast<std::size_t>(chunk) + (chunk & 1U);
    }
    result.fault = haveFormat ? "cut off before its samples" : "not a WAV file (no format header)";
    return result;
}
