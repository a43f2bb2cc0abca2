// quillet-synthroom OUTDIR [--rate R]... [--keep-existing]
// Writes the synthetic room's impulse responses as the Record Sweep tab names
// its recordings, headerless mono 32-bit float little-endian, at the rates
// given (all four by default). With --keep-existing a file that is already
// there is left alone, so a real recording is never replaced by the demo.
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
    std::cerr << "usage: quillet-synthroom OUTDIR [--rate 44100|48000|88200|96000]... [--keep-existing]\n";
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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep-existing") {
            keepExisting = true;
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
            const std::string name = std::string(channel == SyntheticRoom::Channel::Left ? "Left" : "Right") +
                                     "SpeakerImpulseResponse" + std::to_string(rate) + ".pcm";
            const std::filesystem::path path = outDir / name;
            if (keepExisting && std::filesystem::exists(path)) {
                std::cout << "kept " << path.string() << "\n";
                continue;
            }
            if (!writeSamples(path,
                              SyntheticRoom::impulseResponse(channel, rate, SyntheticRoom::defaultLength(rate)))) {
                std::cerr << "quillet-synthroom: cannot write " << path.string() << "\n";
                status = 1;
                continue;
            }
            std::cout << "wrote " << path.string() << "\n";
        }
    }
    return status;
}
