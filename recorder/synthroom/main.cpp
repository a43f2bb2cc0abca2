// quillet-synthroom OUTDIR [--rate R]... [--keep-existing] [--positions N]
// Writes the synthetic room's impulse responses as the Record Sweep tab names
// its recordings, headerless mono 32-bit float little-endian, at the rates
// given (all four by default). With --keep-existing a file that is already
// there is left alone, so a real recording is never replaced by the demo.
// With --positions N (1 to 9) it also writes the room as heard from
// microphone positions 1 to N, named as a recording of several positions
// leaves them.
#include "SyntheticRoom.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: quillet-synthroom OUTDIR [--rate 44100|48000|88200|96000]... [--keep-existing] "
                 "[--positions 1-9]\n";
    return 2;
}

bool writeSamples(const std::filesystem::path &path, const std::vector<float> &samples)
{
    std::vector<unsigned char> bytes(samples.size() * 4);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &samples[n], 4);
        for (int b = 0; b < 4; ++b)
            bytes[n * 4 + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    // Written beside the target and renamed, so an interrupted run never
    // leaves a short file that a later --keep-existing would keep.
    std::filesystem::path partial = path;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    return !error;
}

} // namespace

int main(int argc, char **argv)
{
    std::filesystem::path outDir;
    std::vector<int> rates;
    bool keepExisting = false;
    int positions = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep-existing") {
            keepExisting = true;
        } else if (arg == "--positions") {
            if (++i == argc)
                return usage();
            const std::string count = argv[i];
            if (count.size() != 1 || count[0] < '1' || count[0] > '9')
                return usage();
            positions = count[0] - '0';
        } else if (arg == "--rate") {
            if (++i == argc)
                return usage();
            const std::string rate = argv[i];
            if (rate != "44100" && rate != "48000" && rate != "88200" && rate != "96000")
                return usage();
            rates.push_back(std::stoi(rate));
        } else if (!arg.empty() && arg[0] != '-' && outDir.empty()) {
            outDir = arg;
        } else {
            return usage();
        }
    }
    if (outDir.empty())
        return usage();
    if (rates.empty())
        rates = {44100, 48000, 88200, 96000};
    if (!std::filesystem::is_directory(outDir)) {
        std::cerr << "quillet-synthroom: " << outDir.string() << " is not a folder\n";
        return 1;
    }

    int status = 0;
    for (int rate : rates) {
        for (auto channel : {SyntheticRoom::Channel::Left, SyntheticRoom::Channel::Right}) {
            const std::string stem = std::string(channel == SyntheticRoom::Channel::Left ? "Left" : "Right") +
                                     "SpeakerImpulseResponse" + std::to_string(rate);
            // Position 0 stands for the recording of one position, as it was.
            for (int position = 0; position <= positions; ++position) {
                const std::string suffix = position == 0 ? std::string() : "_P" + std::to_string(position);
                const std::filesystem::path path = outDir / (stem + suffix + ".pcm");
                if (keepExisting && std::filesystem::exists(path)) {
                    std::cout << "kept " << path.string() << "\n";
                    continue;
                }
                const std::size_t length = SyntheticRoom::defaultLength(rate);
                if (!writeSamples(
                        path, SyntheticRoom::impulseResponse(channel, rate, length, position == 0 ? 1 : position))) {
                    std::cerr << "quillet-synthroom: cannot write " << path.string() << "\n";
                    status = 1;
                    continue;
                }
                std::cout << "wrote " << path.string() << "\n";
            }
        }
    }
    return status;
}
