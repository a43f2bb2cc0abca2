/*
 * Writes samples under a temporary name and renames the result, and reads such files back whole.
 * The steps go open, write, commit: write closes the stream, so it can run once per open, and
 * commit then renames a finished file. Without a successful commit the destructor tries to delete
 * both the temporary file and a regular file of the final name.
 */
#include "OutputFile.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

// Swapping twice restores the value, so one function serves writing and reading. On a big-endian
// machine 0x3F800000 (1.0f) becomes 0x0000803F.
std::uint32_t littleEndian(std::uint32_t bits)
{
    if constexpr (std::endian::native == std::endian::big)
        bits = (bits >> 24) | ((bits >> 8) & 0xff00u) | ((bits << 8) & 0xff0000u) | (bits << 24);
    return bits;
}

} // namespace

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)), partial_(path_)
{
    partial_ += ".partial";
}

OutputFile::~OutputFile()
{
    if (!committed_) {
        std::error_code ec;
        std::filesystem::remove(partial_, ec);
        // Limited to regular files, so a directory or a device of that name stays.
        if (std::filesystem::is_regular_file(path_, ec))
            std::filesystem::remove(path_, ec);
    }
}

bool OutputFile::open()
{
    std::error_code ec;
    if (std::filesystem::is_directory(path_, ec))
        return false;
    // Cleared so that an older error's text is not reported for this step.
    errno = 0;
    stream_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!stream_.good() && errno != 0)
        problem_ = std::strerror(errno);
    return stream_.good();
}

bool OutputFile::write(const std::vector<float> &samples)
{
    errno = 0;
    for (float v : samples) {
        const std::uint32_t bits = littleEndian(std::bit_cast<std::uint32_t>(v));
        char bytes[4];
        std::memcpy(bytes, &bits, 4);
        stream_.write(bytes, 4);
    }
    stream_.close();
    if (stream_.fail() && errno != 0)
        problem_ = std::strerror(errno);
    return !stream_.fail();
}

bool OutputFile::commit()
{
    std::error_code ec;
    std::filesystem::rename(partial_, path_, ec);
    committed_ = !ec;
    if (ec)
        problem_ = ec.message();
    return committed_;
}

std::optional<std::vector<float>> OutputFile::readFloats(const std::filesystem::path &path, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Cannot read \"" + path.string() + "\"";
        return std::nullopt;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "Reading \"" + path.string() + "\" failed";
        return std::nullopt;
    }
    // An empty file passes and gives no samples; 10 bytes leave a remainder of 2 and are refused.
    if (bytes.size() % 4 != 0) {
        error = "\"" + path.string() + "\" is not whole 32-bit samples (" + std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    std::vector<float> samples(bytes.size() / 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, bytes.data() + 4 * i, 4);
        samples[i] = std::bit_cast<float>(littleEndian(bits));
    }
    return samples;
}
