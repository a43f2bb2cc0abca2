// Impulse responses come as WAV files from any program a user owns: odd
// chunk layouts, streamed sizes, cut-off downloads. Whatever the bytes, the
// reader must stay inside them, and what it accepts must be whole and finite.
// The import's alignment then runs on every accepted file.
#include "ScratchFolder.h"
#include "analysis/ImpulseImport.h"
#include "tools/WavReader.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    const WavReader::Header head = WavReader::header(bytes, size);
    if (head.ok())
        ScratchFolder::check(head.dataOffset >= 12 && head.presentBytes >= 0 &&
                                 head.dataOffset + head.presentBytes <= std::int64_t(size),
                             "the samples lie inside the file");

    constexpr std::size_t longest = 1 << 16;
    WavReader::Samples read = WavReader::samples(bytes, size, longest);
    if (!read.ok()) {
        ScratchFolder::check(read.channels.empty(), "a refused file carries no samples");
        return 0;
    }
    ScratchFolder::check(read.channels.size() == 1 || read.channels.size() == 2, "mono or stereo");
    const std::size_t frames = read.channels.front().size();
    ScratchFolder::check(frames > 0 && frames <= longest, "at least one sample and no more than allowed");
    for (const auto &channel : read.channels) {
        ScratchFolder::check(channel.size() == frames, "every channel of one length");
        ScratchFolder::check(std::all_of(channel.begin(), channel.end(), [](double v) { return std::isfinite(v); }),
                             "every sample finite");
    }
    ScratchFolder::check(frames * read.format.blockAlign <= size, "no sample from beyond the file");

    const qsizetype preRoll = 100;
    const qsizetype length = 1000;
    if (!ImpulseImport::place(read.channels, preRoll, length)) {
        for (const auto &channel : read.channels)
            ScratchFolder::check(qsizetype(channel.size()) == length, "placed channels have the file length");
    }
    return 0;
}
