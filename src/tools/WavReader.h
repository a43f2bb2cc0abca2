#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads RIFF/WAVE files that come from anywhere: finished filters SoX wrote,
// and impulse responses exported by other programs. Every size in the file is
// checked against the bytes that are really there before it is used, so a
// cut-off file, a chunk claiming gigabytes or a header that does not add up is
// named in plain words instead of being read past its end.
//
// Standard library only: the sweep recorder, which links no Qt, reads its
// filters through this same reader, so both programs agree on every file.
class WavReader {
public:
    static constexpr std::uint16_t formatInteger = 1;
    static constexpr std::uint16_t formatFloat = 3;
    static constexpr std::uint16_t formatExtensible = 0xFFFE;

    // The "fmt " chunk, with an extensible header's sub-format already in `format`.
    struct Format {
        std::uint16_t format = 0;
        std::uint16_t channels = 0;
        std::uint32_t rate = 0;
        std::uint16_t blockAlign = 0;
        std::uint16_t bits = 0;
    };

    // Where the samples are. `dataBytes` is what the "data" chunk claims; the
    // file may hold fewer (`presentBytes`).
    struct Header {
        Format format;
        std::int64_t dataOffset = 0;
        std::int64_t dataBytes = 0;
        std::int64_t presentBytes = 0;
        // Whether a "fmt " chunk was read, and whether a "data" chunk was met
        // (`dataOffset` is set then, before or after the format).
        bool formatSeen = false;
        bool dataSeen = false;
        std::string fault;
        bool ok() const { return fault.empty(); }
    };

    struct Samples {
        Format format;
        // One vector per channel, each of the same length.
        std::vector<std::vector<double>> channels;
        std::string fault;
        bool ok() const { return fault.empty(); }
    };

    // The chunks up to the start of the samples, of the `size` bytes at `bytes`.
    static Header header(const char *bytes, std::size_t size);

    // Mono or stereo, 16, 24 or 32-bit integer or 32 or 64-bit float samples
    // at full scale 1.0, at most `longestFrames` per channel, all finite.
    static Samples samples(const char *bytes, std::size_t size, std::size_t longestFrames);

    // "1 sample", "96000 samples".
    static std::string samplesText(std::size_t count);
};
