// Compares the samples of two files that hold 32-bit floats: raw files (DRC's
// filters and test convolutions) or WAV files of float samples (SoX's merges).
// Prints how many samples differ and the largest difference, also as a share
// of the first file's peak; fails when the sample counts or channel counts
// differ, or when that share exceeds the tolerance.
//   compare-samples EXPECTED ACTUAL TOLERANCE
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Interleaved for a WAV file, so values.size() counts all channels together: 3 stereo frames give
// 6 values.
struct Samples {
    std::vector<float> values;
    int channels = 1;
};

std::uint32_t little32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::vector<float> floatsOf(const unsigned char *data, std::size_t bytes)
{
    // Only whole floats are taken: 10 bytes give 2 values and the last 2 bytes are dropped. They
    // are copied because data need not be aligned for float.
    std::vector<float> values(bytes / 4);
    std::memcpy(values.data(), data, values.size() * 4);
    return values;
}

// A WAV file's data chunk, when its format chunk says 32-bit float (plain or extensible).
std::optional<Samples> wavSamples(const std::vector<unsigned char> &file, std::string &why)
{
    int channels = 0;
    bool floats = false;
    // Chunks begin after RIFF, the file size and WAVE. Fewer than 8 bytes cannot hold another
    // chunk header and end the search.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = little32(&file[at + 4]);
        const std::size_t body = at + 8;
        // body is at most file.size() here, so the subtraction cannot wrap.
        if (size > file.size() - body) {
            why = "a chunk runs past the end of the file";
            return std::nullopt;
        }
        // 16 bytes reach through the bit depth at offset 14; the sub-format at offset 24 is read
        // only when the chunk has at least 26.
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && size >= 16) {
            const unsigned tag = file[body] | file[body + 1] << 8;
            const unsigned bits = file[body + 14] | file[body + 15] << 8;
            const unsigned sub = size >= 26 ? file[body + 24] | file[body + 25] << 8 : 0;
            channels = file[body + 2] | file[body + 3] << 8;
            // Tag 3 is IEEE float. 0xfffe marks the extensible form, which keeps the real tag in
            // the first two bytes of its sub-format.
            floats = bits == 32 && (tag == 3 || (tag == 0xfffe && sub == 3));
        } else if (std::memcmp(&file[at], "data", 4) == 0) {
            if (!floats || channels < 1) {
                why = "not a WAV file of 32-bit float samples";
                return std::nullopt;
            }
            return Samples{floatsOf(&file[body], size), channels};
        }
        // Chunks are padded to an even length: a size of 5 moves on by 6 past the header.
        at = body + size + (size & 1);
    }
    why = "no data chunk";
    return std::nullopt;
}

// Sets why only on failure. Without the RIFF and WAVE marks a file counts as raw samples in one
// channel; an empty one gives no samples, not an error.
std::optional<Samples> readSamples(const char *path, std::string &why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return std::nullopt;
    }
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 && std::memcmp(&file[8], "WAVE", 4) == 0)
        return wavSamples(file, why);
    if (file.size() % 4 != 0) {
        why = "its length is not a whole number of floats";
        return std::nullopt;
    }
    return Samples{floatsOf(file.data(), file.size()), 1};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: compare-samples EXPECTED ACTUAL TOLERANCE\n");
        return 2;
    }
    std::string why;
    const auto expected = readSamples(argv[1], why);
    if (!expected) {
        std::printf("%s: %s\n", argv[1], why.c_str());
        return 1;
    }
    const auto actual = readSamples(argv[2], why);
    if (!actual) {
        std::printf("%s: %s\n", argv[2], why.c_str());
        return 1;
    }
    if (expected->values.size() != actual->values.size() || expected->channels != actual->channels) {
        std::printf("%zu samples in %d channels against %zu in %d\n", expected->values.size(), expected->channels,
                    actual->values.size(), actual->channels);
        return 1;
    }
    double peak = 0, largest = 0;
    std::size_t differing = 0, unequal = 0;
    for (std::size_t i = 0; i < expected->values.size(); ++i) {
        const double e = expected->values[i], a = actual->values[i];
        // NaN has to be caught here: std::fmax ignores it, so it would not raise the largest
        // difference.
        if (!std::isfinite(e) || !std::isfinite(a)) {
            std::printf("sample %zu is not a finite number\n", i);
            return 1;
        }
        peak = std::fmax(peak, std::fabs(e));
        largest = std::fmax(largest, std::fabs(e - a));
        // The two counts part on signed zeros: 0.0 and -0.0 are equal as numbers but differ in
        // their bits. Neither count affects the exit code.
        differing += e != a;
        unequal += std::memcmp(&expected->values[i], &actual->values[i], 4) != 0;
    }
    // A silent first file has no peak to divide by, so the difference itself is judged. With a
    // peak of 0.5 and a largest difference of 0.001 the share is 0.002.
    const double share = peak > 0 ? largest / peak : largest;
    std::printf("%zu samples, %zu differ (%zu in their bits), largest difference %.3g = %.3g of the peak %.6g\n",
                expected->values.size(), differing, unequal, largest, share, peak);
    // A share equal to the tolerance passes. Text that strtod cannot read gives 0, which demands
    // equal values.
    return share <= std::strtod(argv[3], nullptr) ? 0 : 1;
}
