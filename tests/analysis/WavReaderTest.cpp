/*
 * Checks WavReader::samples() on WAV files held in memory, with nothing written to disk.
 * encodedWav() makes the valid files, which must decode to the very values that went in, at full
 * scale one. For the faults, a good file is copied and single header fields or chunk sizes are
 * overwritten in place, and the reader must answer with one exact text and no channels. The
 * caller's limit on the number of frames is checked last.
 */
#include "tools/WavReader.h"
#include "SampleFileWriting.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using SampleFileWriting::encodedWav;

// Far above the few samples used here, so the length limit plays no part except where a test
// passes its own.
constexpr std::size_t longest = 1 << 20;

// Values every encoding below carries exactly: multiples of 2^-15 inside full scale.
const std::vector<double> left{0.5, -0.25, 0.0, -1.0, 0.999969482421875, 3.0 / 32768.0, -0.125};
// Differs from the left channel at each index, so swapped or doubled channels cannot pass. The
// outermost values, 32767/32768 and its negative, lie inside the 16-bit range and are not clamped.
const std::vector<double> right{-0.5, 0.75, 0.0625, 0.0, -0.999969482421875, -7.0 / 32768.0, 0.25};

WavReader::Samples samplesOf(const QByteArray &bytes, std::size_t longestFrames)
{
    return WavReader::samples(bytes.constData(), std::size_t(bytes.size()), longestFrames);
}

void setU32(QByteArray &bytes, qsizetype at, quint32 value)
{
    // Overwrites bytes in place, so four of them must exist from `at` on. data() first detaches a
    // QByteArray that shares its contents, which leaves the file it was copied from unchanged.
    qToLittleEndian(value, bytes.data() + at);
}

void setU16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

TEST(WavReaderTest, ReadsEveryEncodingAtFullScaleOne)
{
    struct Case {
        int format;
        int bits;
        bool extensible;
        int channels;
    };
    const Case cases[] = {
        {1, 16, false, 1}, {1, 16, false, 2}, {1, 24, false, 1}, {1, 24, false, 2},
        {1, 32, false, 2}, {3, 32, false, 1}, {3, 32, false, 2}, {3, 64, false, 2},
        {1, 24, true, 2},  {3, 32, true, 1},  {3, 64, true, 2},  {1, 16, true, 1},
    };
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.bits) + (c.format == 3 ? " float " : " int ") +
                                 std::to_string(c.channels) + (c.extensible ? " extensible" : "");
        std::vector<std::vector<double>> channels{left};
        if (c.channels == 2)
            channels.push_back(right);
        const auto read = samplesOf(encodedWav(channels, 44100, c.format, c.bits, c.extensible), longest);
        ASSERT_TRUE(read.ok()) << name << ": " << read.fault;
        EXPECT_EQ(read.format.rate, 44100u) << name;
        // For the extensible files the tag at the start of the header is 0xFFFE, so a match with 1
        // or 3 shows that the reader reports the sub-format.
        EXPECT_EQ(read.format.format, c.format) << name;
        // Exact equality is meant: scaling by a power of two loses nothing for these values, in
        // integers or in floats.
        EXPECT_EQ(read.channels, channels) << name;
    }
}

TEST(WavReaderTest, SignExtendsTwentyFourBitSamples)
{
    // The most negative 24-bit code, and one step above and below zero.
    const std::vector<double> values{-1.0, -1.0 / 8388608.0, 1.0 / 8388608.0};
    // The second value is stored as FF FF FF; without its sign extended it would read as 16777215
    // / 8388608, almost +2. Three samples make 9 bytes, so the file ends in a pad byte that must
    // not be taken for a sample.
    const auto read = samplesOf(encodedWav({values}, 48000, 1, 24), longest);
    ASSERT_TRUE(read.ok()) << read.fault;
    EXPECT_EQ(read.channels.front(), values);
}

TEST(WavReaderTest, StreamedFilesOfUnknownLengthRunToTheEnd)
{
    QByteArray bytes = encodedWav({left}, 44100, 3, 32);
    // The size field stands four bytes after the start of the tag. With this value in it the
    // reader has to take the rest of the file as samples, here 28 bytes or seven floats.
    setU32(bytes, bytes.indexOf("data") + 4, 0xFFFFFFFF);
    const auto read = samplesOf(bytes, longest);
    ASSERT_TRUE(read.ok()) << read.fault;
    EXPECT_EQ(read.channels.front(), left);
}

TEST(WavReaderTest, BadFilesSayWhatIsWrong)
{
    const QByteArray good = encodedWav({left, right}, 44100, 1, 16);
    // Past the tag and the size, where the fields begin: format at 0, channels at 2, rate at 4,
    // bytes per frame at 12 and bits at 14. The edits below count from here.
    const qsizetype fmt = good.indexOf("fmt ") + 8;
    const qsizetype list = good.indexOf("LIST");
    // Each edit starts from a fresh copy, so a case carries its own damage and none of another's.
    const auto edited = [&](auto change) {
        QByteArray bytes = good;
        change(bytes);
        return bytes;
    };
    std::vector<double> withNan = left;
    withNan[2] = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *fault;
    };
    // Some edits break two rules at once, and the expected text fixes which is reported. Six
    // channels or 20 bits no longer fit the 4-byte frames of the header either, yet the channel
    // count or the sample size must be named. "truncated data" loses 4 bytes, one whole frame of
    // two 16-bit samples, which leaves 6 of 7.
    const Case cases[] = {
        {"text", QByteArray("hello, I am no WAV file at all"), "not a WAV file"},
        {"short", good.left(10), "not a WAV file"},
        {"big-endian", edited([](QByteArray &b) { b.replace(0, 4, "RIFX"); }), "not a WAV file"},
        {"no format", edited([&](QByteArray &b) { b.replace(fmt - 8, 4, "junk"); }),
         "not a WAV file (no format header before the samples)"},
        {"header cut", good.left(fmt + 10), "cut off in its format header"},
        {"no samples chunk", good.left(good.indexOf("data")), "cut off before its samples"},
        {"truncated data", good.left(good.size() - 4), "cut off after 6 of 7 samples"},
        {"absurd chunk", edited([&](QByteArray &b) { setU32(b, list + 4, 0xFFFFFF00); }),
         "a \"LIST\" chunk claims 4294967040 bytes, more than the file holds"},
        {"garbled chunk", edited([&](QByteArray &b) {
             // A tag that cannot be printed is shown in the fault as hexadecimal, its bytes in the
             // order of the file.
             b.replace(list, 4, QByteArray("\x01\x02\x03\x04", 4));
             setU32(b, list + 4, 1 << 30);
         }),
         "a 0x01020304 chunk claims 1073741824 bytes, more than the file holds"},
        {"zero channels", edited([&](QByteArray &b) { setU16(b, fmt + 2, 0); }), "it has no channels"},
        {"six channels", edited([&](QByteArray &b) { setU16(b, fmt + 2, 6); }),
         "it has 6 channels; only mono and stereo files are taken"},
        {"8-bit", encodedWav({left}, 44100, 1, 8), "8-bit samples are not supported"},
        {"20-bit", edited([&](QByteArray &b) { setU16(b, fmt + 14, 20); }), "20-bit integer samples are not supported"},
        {"a-law", edited([&](QByteArray &b) { setU16(b, fmt, 6); }),
         "its samples are compressed or of a kind Quillet does not read (format 0x0006)"},
        {"block", edited([&](QByteArray &b) { setU16(b, fmt + 12, 3); }),
         "its format header does not add up (3-byte frames for 2 channels of 16 bits)"},
        {"rate zero", edited([&](QByteArray &b) { setU32(b, fmt + 4, 0); }),
         "its sampling rate of 0 Hz is not one of an audio file"},
        {"rate absurd", edited([&](QByteArray &b) { setU32(b, fmt + 4, 4000000000U); }),
         "its sampling rate of 4000000000 Hz is not one of an audio file"},
        {"empty data", encodedWav({std::vector<double>{}}, 44100, 3, 32), "it holds no samples"},
        {"nan", encodedWav({withNan}, 44100, 3, 64), "sample 2 is not a number"},
    };
    for (const Case &c : cases) {
        const auto read = samplesOf(c.bytes, longest);
        EXPECT_EQ(read.fault, c.fault) << c.name;
        // A fault found late, such as the NaN at index 2, must not leave the samples decoded
        // before it.
        EXPECT_TRUE(read.channels.empty()) << c.name;
    }
    // The undamaged file is refused when the caller allows one frame fewer than its seven.
    EXPECT_EQ(samplesOf(good, 6).fault, "too long: 7 samples per channel, at most 6 samples");
}

} // namespace
