/*
 * Turns the bytes of a WAV file into one vector of doubles per channel, or into a fault text that
 * says why not. header() walks the chunks until it meets the samples, and samples() then checks
 * the format, the length and each value before it hands anything out. Faults are passed back as
 * text, not thrown, and the first one found ends the work. The helpers that read numbers check no
 * bounds, so their callers must have made sure that the bytes are there.
 */
#include "WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// WAV is little-endian whatever the machine is.
std::uint64_t littleEndian(const char *data, int bytes)
{
    std::uint64_t v = 0;
    // Starts at the last byte, the most significant one: the bytes 44 AC give 0xAC44, which is
    // 44100.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

std::uint16_t u16At(const char *bytes, std::int64_t at)
{
    return static_cast<std::uint16_t>(littleEndian(bytes + at, 2));
}

std::uint32_t u32At(const char *bytes, std::int64_t at)
{
    return static_cast<std::uint32_t>(littleEndian(bytes + at, 4));
}

// Streaming writers that cannot seek back leave the largest size in place of
// the real one: the samples then run to the end of the file.
constexpr std::uint32_t unknownSize = 0xFFFFFFFF;

constexpr std::uint32_t lowestRate = 1000;
constexpr std::uint32_t highestRate = 1536000;

std::string hex(unsigned value, int digits)
{
    static const char letters[] = "0123456789abcdef";
    std::string text(std::size_t(digits), '0');
    // Fills from the right, so short values keep their leading zeros: 0x55 in four digits is
    // "0055".
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = letters[value & 0xFU];
    return text;
}

// A chunk's name for a message: its four letters, or their codes when the
// file is so damaged that they are no letters.
std::string chunkName(const char *id)
{
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) {
            std::string text = "0x";
            for (int j = 0; j < 4; ++j)
                text += hex(static_cast<unsigned char>(id[j]), 2);
            return text;
        }
    }
    return '"' + std::string(id, 4) + '"';
}

// The first 16 bytes of the body are read unchecked; header() makes sure of them before the call.
// Only the extensible part, which reaches to byte 26, is checked here.
WavReader::Format formatAt(const char *bytes, std::size_t total, std::int64_t body, std::uint32_t size)
{
    WavReader::Format format;
    format.format = u16At(bytes, body);
    format.channels = u16At(bytes, body + 2);
    format.rate = u32At(bytes, body + 4);
    format.blockAlign = u16At(bytes, body + 12);
    format.bits = u16At(bytes, body + 14);
    // The extensible header carries the real format in its sub-format's
    // first two bytes. The rest of that GUID is not looked at: writers are
    // known to leave it empty.
    if (format.format == WavReader::formatExtensible && size >= 26 && body + 26 <= std::int64_t(total))
        format.format = u16At(bytes, body + 24);
    return format;
}

std::string unsupportedFormat(const WavReader::Format &format)
{
    const bool integer = format.format == WavReader::formatInteger;
    if (!integer && format.format != WavReader::formatFloat)
        return "its samples are compressed or of a kind Quillet does not read (format 0x" + hex(format.format, 4) + ")";
    if (format.bits == 8)
        return "8-bit samples are not supported";
    // sampleAt() relies on this list: it tells the widths apart without a fallback for others, so
    // a width added here needs a branch there too.
    const bool known = integer ? (format.bits == 16 || format.bits == 24 || format.bits == 32)
                               : (format.bits == 32 || format.bits == 64);
    if (!known)
        return std::to_string(format.bits) + "-bit " + (integer ? "integer" : "float") + " samples are not supported";
    if (format.channels == 0)
        return "it has no channels";
    if (format.channels > 2)
        return "it has " + std::to_string(format.channels) + " channels; only mono and stereo files are taken";
    // Far outside what any audio file uses, a rate is a damaged header, and
    // converting from it would only make an absurd number of samples.
    if (format.rate < lowestRate || format.rate > highestRate)
        return "its sampling rate of " + std::to_string(format.rate) + " Hz is not one of an audio file";
    // For 24-bit stereo this is 2 * 24 / 8 = 6 bytes. Since channels and bits are known to be
    // above zero by now, a format that passes also has a blockAlign above zero, and samples() can
    // divide by it.
    if (format.blockAlign != format.channels * format.bits / 8)
        return "its format header does not add up (" + std::to_string(format.blockAlign) + "-byte frames for " +
               std::to_string(format.channels) + " channels of " + std::to_string(format.bits) + " bits)";
    return {};
}

double sampleAt(const char *data, const WavReader::Format &format)
{
    if (format.format == WavReader::formatFloat) {
        if (format.bits == 32) {
            const auto bits = static_cast<std::uint32_t>(littleEndian(data, 4));
            float value;
            // Copies the bit pattern into the float; a cast would convert the integer's value
            // instead.
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        const std::uint64_t bits = littleEndian(data, 8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    switch (format.bits) {
    case 16:
        // The cast to a signed type brings back the sign: 0x8000 becomes -32768 and so -1.0, while
        // the largest value, 32767, stays just below 1.0.
        return static_cast<std::int16_t>(littleEndian(data, 2)) / 32768.0;
    case 24: {
        // Sign-extended from the top byte.
        const auto low = static_cast<std::uint32_t>(littleEndian(data, 3));
        // 0xFFFFFF has its top bit set and becomes 0xFFFFFFFF, which is -1; 0x7FFFFF stays
        // 8388607.
        const auto value =
            (low & 0x800000U) ? static_cast<std::int32_t>(low | 0xFF000000U) : static_cast<std::int32_t>(low);
        return value / 8388608.0;
    }
    default:
        return static_cast<std::int32_t>(littleEndian(data, 4)) / 2147483648.0;
    }
}

} // namespace

std::string WavReader::samplesText(std::size_t count)
{
    return count == 1 ? std::string("1 sample") : std::to_string(count) + " samples";
}

WavReader::Header WavReader::header(const char *bytes, std::size_t size)
{
    Header result;
    // The size field in bytes 4 to 7 is not looked at; the walk goes by the number of bytes given.
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        result.fault = "not a WAV file";
        return result;
    }
    const auto total = static_cast<std::int64_t>(size);
    bool haveFormat = false;
    std::int64_t at = 12;
    // A chunk header takes 8 bytes, so a shorter rest at the end is no chunk and ends the walk.
    while (at + 8 <= total) {
        const char *id = bytes + at;
        const std::uint32_t chunk = u32At(bytes, at + 4);
        const std::int64_t body = at + 8;
        if (std::memcmp(id, "data", 4) == 0) {
            result.dataSeen = true;
            result.dataOffset = body;
            if (!haveFormat) {
                result.fault = "not a WAV file (no format header before the samples)";
                return result;
            }
            const std::int64_t present = total - body;
            // A claim larger than the file is no fault here: both numbers are handed on, and
            // samples() compares them to say how much is missing.
            result.dataBytes = chunk == unknownSize ? present : std::int64_t(chunk);
            result.presentBytes = std::min(present, result.dataBytes);
            return result;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (chunk < 16 || body + 16 > total) {
                result.fault = "cut off in its format header";
                return result;
            }
            // The first format header counts; a second one is no part of any writer's layout.
            if (!haveFormat)
                result.format = formatAt(bytes, size, body, chunk);
            haveFormat = true;
            result.formatSeen = true;
        }
        // Added in 64 bits, a claim near 4 GB cannot wrap around and pass. The unknown size gets
        // no special treatment here, since only the samples may run to the end of the file.
        if (body + std::int64_t(chunk) > total) {
            result.fault =
                "a " + chunkName(id) + " chunk claims " + std::to_string(chunk) + " bytes, more than the file holds";
            return result;
        }
        // Chunks are padded to an even length.
        at = body + std::int64_t(chunk) + (chunk & 1U);
    }
    result.fault = haveFormat ? "cut off before its samples" : "not a WAV file (no format header)";
    return result;
}

WavReader::Samples WavReader::samples(const char *bytes, std::size_t size, std::size_t longestFrames)
{
    Samples result;
    const Header head = header(bytes, size);
    result.format = head.format;
    // The format is judged only when the header was read without a fault; otherwise its fields may
    // still be zero and would give a misleading message.
    result.fault = head.ok() ? unsupportedFormat(head.format) : head.fault;
    if (!result.ok())
        return result;
    const Format &format = head.format;
    // The division drops an incomplete last frame: 10 bytes of 4-byte frames are 2 frames. Both
    // counts are rounded the same way, so a file that lacks only part of such a remainder still
    // passes.
    const auto frames = static_cast<std::size_t>(head.dataBytes / format.blockAlign);
    const auto present = static_cast<std::size_t>(head.presentBytes / format.blockAlign);
    if (present < frames) {
        result.fault = "cut off after " + std::to_string(present) + " of " + std::to_string(frames) + " samples";
        return result;
    }
    if (frames == 0) {
        result.fault = "it holds no samples";
        return result;
    }
    // Must come before the vectors are made, so that the caller's limit also bounds the memory
    // taken.
    if (frames > longestFrames) {
        result.fault = "too long: " + samplesText(frames) + " per channel, at most " + samplesText(longestFrames);
        return result;
    }
    const int width = format.bits / 8;
    result.channels.assign(format.channels, std::vector<double>(frames));
    const char *data = bytes + head.dataOffset;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < format.channels; ++c) {
            // Channels lie side by side within a frame: in 24-bit stereo, the second channel of
            // frame 3 starts at byte 3 * 6 + 3 = 21.
            const double value = sampleAt(data + i * format.blockAlign + std::size_t(c * width), format);
            // Only float samples can fail this. The channels are emptied then, so that no
            // half-filled result is left beside the fault.
            if (!std::isfinite(value)) {
                result.fault = "sample " + std::to_string(i) + " is not a number";
                result.channels.clear();
                return result;
            }
            result.channels[std::size_t(c)][i] = value;
        }
    }
    return result;
}
