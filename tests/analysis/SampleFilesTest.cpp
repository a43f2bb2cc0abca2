/*
 * Checks the two readers of sample files, readImpulse() for bare float recordings and
 * readStereoFilter() for stereo float WAV files. Each test builds bytes in memory, damages them
 * where a fault is wanted, writes them to a temporary folder of its own and reads them back at a
 * stated sampling rate. Good files must come back sample for sample. Bad ones must give the fault
 * text a user would read, and the tables of damaged files also require that no samples come with
 * it.
 */
#include "analysis/SampleFiles.h"
#include "SampleFileWriting.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace SampleFileWriting;

// A decaying click: clearly an impulse response.
std::vector<double> click(std::size_t length)
{
    std::vector<double> h(length, 0.0);
    double value = 0.8;
    // The first 100 samples stay zero, then come 0.8, -0.72, 0.648 and so on. A length of 100 or
    // less would therefore give pure silence.
    for (std::size_t i = 100; i < length; ++i, value *= -0.9)
        h[i] = value;
    return h;
}

// Deterministic noise without any peak that stands out.
std::vector<double> noise(std::size_t length)
{
    std::vector<double> h(length);
    unsigned state = 12345;
    for (double &value : h) {
        // The unsigned state wraps around on overflow, which is well defined, and the fixed start
        // gives the same samples on each run.
        state = state * 1103515245U + 12345U;
        // Sixteen bits of the state, 0 to 65535, are mapped to -0.5 up to just below 0.5.
        value = static_cast<double>((state >> 8) & 0xFFFF) / 65536.0 - 0.5;
    }
    return h;
}

struct Folder {
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST(SampleFilesTest, ReadsARecordingSampleForSample)
{
    Folder folder;
    // At 48000 Hz, 4800 samples are exactly the shortest recording taken, so this also covers the
    // lower limit; one sample fewer is a fault in the next test.
    const std::vector<double> h = click(4800);
    write(folder.path("ok.pcm"), rawFloats(h));
    const SampleFiles::Mono read = SampleFiles::readImpulse(folder.path("ok.pcm"), 48000);
    ASSERT_TRUE(read.ok()) << read.fault.toStdString();
    ASSERT_EQ(read.samples.size(), h.size());
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_EQ(read.samples[i], static_cast<float>(h[i])) << i;
}

TEST(SampleFilesTest, BadRecordingsSayWhatIsWrong)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> withNan = click(4800);
    // The bad sample lies well after the peak at 100, so a reader that checked only the
    // surroundings of the peak would miss it. The fault counts samples from zero.
    withNan[2000] = nan;
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *fault;
    };
    // 4800 samples of 4 bytes make 19200 bytes, so the "cut" case, one byte shorter, holds 19199.
    const QByteArray whole = rawFloats(click(4800));
    const Case cases[] = {
        {"empty", QByteArray(), "the file is empty"},
        {"cut", whole.left(whole.size() - 1), "cut off in the middle of a sample (19199 bytes)"},
        {"short", rawFloats(click(4799)), "too short for an impulse response: 4799 samples, at least 4800 at 48000 Hz"},
        {"silent", rawFloats(std::vector<double>(4800, 0.0)), "no clear peak: every sample is zero"},
        {"noise", rawFloats(noise(48000)), "no clear peak: the loudest sample is only"},
        {"nan", rawFloats(withNan), "sample 2000 is not a number"},
    };
    Folder folder;
    for (const Case &c : cases) {
        write(folder.path(c.name), c.bytes);
        const SampleFiles::Mono read = SampleFiles::readImpulse(folder.path(c.name), 48000);
        // Only the beginning is compared, because the noise fault goes on with a measured figure
        // that the table leaves out.
        EXPECT_TRUE(read.fault.startsWith(QString::fromLatin1(c.fault))) << c.name << ": " << read.fault.toStdString();
        EXPECT_TRUE(read.samples.empty()) << c.name;
    }
    // No case writes a file of this name. A missing file has to be told apart from an empty one,
    // which has its own fault in the table.
    EXPECT_EQ(SampleFiles::readImpulse(folder.path("none"), 48000).fault, "the file is missing");
}

TEST(SampleFilesTest, ReadsBothLayoutsOfAStereoFloatWav)
{
    // These values are exact as 32-bit floats, so they can be compared for equality after the
    // round trip. The channels differ in each frame, so swapped sides would show.
    const std::vector<double> left{0.5, -0.25, 0.125}, right{-1.0, 0.75, 0.0};
    Folder folder;
    for (const bool extensible : {false, true}) {
        // The second round reuses the path; write() truncates the file, so nothing of the plain
        // layout is left in it.
        write(folder.path("f.wav"), wav(left, right, 44100, 2, 32, 3, extensible));
        const SampleFiles::Stereo read = SampleFiles::readStereoFilter(folder.path("f.wav"), 44100);
        ASSERT_TRUE(read.ok()) << extensible << ": " << read.fault.toStdString();
        EXPECT_EQ(read.left, left);
        EXPECT_EQ(read.right, right);
    }
}

TEST(SampleFilesTest, BadFiltersSayWhatIsWrong)
{
    const std::vector<double> taps{0.5, -0.25, 0.125, 0.0};
    // Four frames of two 4-byte floats are 32 bytes of samples. The "cut" case takes 5 bytes off
    // the end, which leaves the 27 its fault names.
    const QByteArray good = wav(taps, taps, 96000);
    QByteArray riff = good;
    riff.replace(0, 4, "RIFX");
    // This ends just before the tag of the sample chunk, so the format header and the small "LIST"
    // chunk are still whole.
    QByteArray noData = good.left(good.indexOf("data"));
    // A chunk before the samples that claims far more than the file holds.
    QByteArray overlong = noData + QByteArray("LIST\xe8\x03\x00\x00"
                                              "abcd",
                                              12);
    std::vector<double> withNan = taps;
    // The value is an infinity, not a NaN: the reader has to turn it away as well, and does so
    // with the same words.
    withNan[1] = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *fault;
    };
    // wav() stores 32-bit floats in the integer cases too and changes only the header, so those
    // faults must come from what the header claims. In "int32" the integer format stands in the
    // extensible part, behind the 0xFFFE tag.
    const Case cases[] = {
        {"empty", QByteArray(), "the file is empty"},
        {"text", QByteArray("hello, I am no WAV file"), "not a WAV file"},
        {"riff", riff, "not a WAV file"},
        {"mono", wav(taps, {}, 96000, 1), "1 channel, not 2"},
        {"int16", wav(taps, taps, 96000, 2, 16, 1), "16-bit integer samples, not 32-bit float"},
        {"int32", wav(taps, taps, 96000, 2, 32, 1, true), "32-bit integer samples, not 32-bit float"},
        {"rate", wav(taps, taps, 48000), "sampled at 48000 Hz, not 96000 Hz"},
        {"cut", good.left(good.size() - 5), "cut off: 27 of its 32 bytes of samples are there"},
        {"header", noData, "cut off before its samples"},
        {"overlong", overlong, "a \"LIST\" chunk claims 1000 bytes, more than the file holds"},
        {"nan", wav(withNan, taps, 96000), "sample 1 is not a number"},
    };
    Folder folder;
    for (const Case &c : cases) {
        write(folder.path(c.name), c.bytes);
        const SampleFiles::Stereo read = SampleFiles::readStereoFilter(folder.path(c.name), 96000);
        EXPECT_EQ(read.fault.toStdString(), c.fault) << c.name;
        EXPECT_TRUE(read.left.empty() && read.right.empty()) << c.name;
    }
}

TEST(SampleFilesTest, FilesTooLargeAreTurnedAwayUnread)
{
    // Sparse files of zeros, one byte past the largest size each reader takes in, and the largest recording
    // itself. Read in, the filter would be called no WAV file at all.
    const qint64 longestRecording = qint64{4} << 24;
    // 2^24 frames of 8 bytes plus 1 MiB of room for the header and other chunks: 135266304 bytes,
    // the 129 MB of the fault text.
    const qint64 longestFilter = (qint64{8} << 24) + (1 << 20);
    struct Case {
        const char *name;
        qint64 size;
        bool stereo;
        const char *fault;
    };
    // The recording grows by a whole float, 16777217 samples instead of 16777216, so that its size
    // is no fault of another kind. The one of exactly the largest size gets past the length check
    // and is turned away only for its silence.
    const Case cases[] = {
        {"huge.pcm", longestRecording + 4, false, "too long for an impulse response: 16777217 samples"},
        {"largest.pcm", longestRecording, false, "no clear peak: every sample is zero"},
        {"huge.wav", longestFilter + 1, true, "too large for a filter: 129 MB"},
    };
    Folder folder;
    for (const Case &c : cases) {
        QFile file(folder.path(c.name));
        // resize() extends the file without any samples being written, and the added part reads
        // back as zeros.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(c.size)) << c.name;
        file.close();
        const QString fault = c.stereo ? SampleFiles::readStereoFilter(file.fileName(), 48000).fault
                                       : SampleFiles::readImpulse(file.fileName(), 48000).fault;
        EXPECT_EQ(fault.toStdString(), c.fault) << c.name;
    }
}

} // namespace
