/*
 * Feeds WAV and raw recordings built in memory to ImpulseImport and checks what ends up in a tool
 * folder's sample folder. A typical test shapes channels with response(), encodes them, stores
 * them through ToolFolderFixture::source(), imports that path and reads the result back with
 * kept(). The recurring promise is that the earlier peak of a file lands on the pre-roll, the
 * other channel keeps its distance from it, and the stored length fits the rate. Refused input
 * must give an exact sentence and leave the sample folder as it was. The last test calls place()
 * directly and needs no folder.
 */
#include "analysis/ImpulseImport.h"
#include "SampleFileWriting.h"
#include "ScopedWorkingDirectory.h"
#include "analysis/MeasurementCheck.h"
#include "analysis/SampleFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace SampleFileWriting;
using Speaker = ToolFolder::Speaker;

// A short band-limited pulse at `at` followed by a decaying tail: an impulse
// response that resampling keeps in shape, and a peak that stays on one sample.
std::vector<double> response(std::size_t length, std::size_t at, double level)
{
    // `at` must be at least 6 and leave 6 samples after it, because the pulse is written from at -
    // 6 to at + 6 with no bounds check. The smallest peak used here is 10.
    std::vector<double> h(length, 0.0);
    const int half = 6;
    for (int k = -half; k <= half; ++k) {
        // The raised cosine is 1 at k = 0 and would reach 0 at k = +-7, one step past the loop, so
        // its square falls smoothly to nothing and the centre sample is exactly `level`.
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * k / (half + 1));
        h[std::size_t(qsizetype(at) + k)] = level * window * window;
    }
    // Starts on the first sample after the pulse and stays below a twentieth of `level`, so the
    // tail cannot take the peak away from `at`.
    for (std::size_t i = at + half + 1; i < length; ++i) {
        const double t = double(i - at);
        h[i] = 0.05 * level * std::exp(-t / 300.0) * std::sin(0.15 * t);
    }
    return h;
}

// A tool folder with an empty sample folder, and Debian's SoX where there is one.
struct ToolFolderFixture {
    // Must stay declared before `root`: members are initialised in order of declaration, and
    // root's initialiser calls cwd.filePath().
    ScopedWorkingDirectory cwd;
    QString root = cwd.filePath(QStringLiteral("tools"));

    ToolFolderFixture() { QDir().mkpath(root + QStringLiteral("/drc-3.2.0/sample")); }
    bool addSox() const
    {
        // Links the system's sox under the name sox.exe at the place the importer looks. False
        // means there is no sox or the link failed, and the caller should skip. QFile::link does
        // not overwrite, so call it once for each fixture.
        const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
        return !sox.isEmpty() && QDir().mkpath(root + QStringLiteral("/sox-14.3.2")) &&
               QFile::link(sox, root + QStringLiteral("/sox-14.3.2/sox.exe"));
    }
    QString source(const char *name, const QByteArray &bytes) const
    {
        // Input files go beside the "tools" folder, not into it, so sampleFolder() lists nothing
        // but what an import left there.
        const QString path = cwd.filePath(QString::fromLatin1(name));
        write(path, bytes);
        return path;
    }
    ImpulseImport::Outcome import(const QString &path, const QString &rate, Speaker speaker = Speaker::left,
                                  int position = 0) const
    {
        // Position 0 stands for a plain recording without a number; position 3 adds _P3 to the
        // file name.
        return ImpulseImport::importFile(path, {root, rate, speaker, position});
    }
    // The recording as the filter runs will read it; empty when it is not there.
    std::vector<double> kept(Speaker speaker, const QString &rate, int position = 0) const
    {
        // Goes through the same targetFile() and readImpulse() as the program, so a wrong name
        // shows up as an empty result. `rate` has to be a plain decimal number, since toInt()
        // gives 0 for anything else.
        const QString file = ToolFolder::fileSystemPath(ImpulseImport::targetFile(root, speaker, rate, position));
        const SampleFiles::Mono read = SampleFiles::readImpulse(file, rate.toInt());
        return read.samples;
    }
    QStringList sampleFolder() const
    {
        return QDir(root + QStringLiteral("/drc-3.2.0/sample")).entryList(QDir::Files, QDir::Name);
    }
};

qsizetype peakOf(const std::vector<double> &h)
{
    // Compares magnitudes, so a negative pulse such as -0.25 is found too. Of equal magnitudes the
    // first wins, and an empty vector gives 0.
    return std::max_element(h.begin(), h.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
           h.begin();
}

TEST(ImpulseImportTest, EveryWavEncodingLandsAtThePreRollAndTheFileLength)
{
    // Peaks before and after the pre-roll, so both directions of the shift are
    // taken; the right speaker 30 samples later, a delay the pair must keep.
    struct Case {
        const char *name;
        // The WAV format tag: 1 is integer PCM and 3 is IEEE float. With `extensible` set, the
        // longer header carries the same choice in its sub-format field.
        int format;
        int bits;
        bool extensible;
        int channels;
        std::size_t peak;
    };
    const Case cases[] = {
        {"int16.wav", 1, 16, false, 1, 500},    {"int24.wav", 1, 24, false, 2, 9000},
        {"int32.wav", 1, 32, false, 2, 500},    {"float32.wav", 3, 32, false, 1, 20000},
        {"float64.wav", 3, 64, false, 2, 700},  {"ext24.wav", 1, 24, true, 2, 4800},
        {"ext-float.wav", 3, 32, true, 1, 100},
    };
    const qsizetype preRoll = MeasurementCheck::preRoll(48000);
    for (const Case &c : cases) {
        // A new folder for each case, or a left recording from an earlier stereo case would spoil
        // the check that a mono file leaves the left side empty.
        ToolFolderFixture tools;
        std::vector<std::vector<double>> channels{response(24000, c.peak, 0.5)};
        // Half the level and the opposite sign, so swapped channels, a lost sign or levelling each
        // channel by itself would all show in the checks below.
        if (c.channels == 2)
            channels.push_back(response(24000, c.peak + 30, -0.25));
        // Speaker::right is passed for stereo files as well: it decides where a mono file goes,
        // while a stereo file must fill both sides regardless.
        const auto outcome =
            tools.import(tools.source(c.name, encodedWav(channels, 48000, c.format, c.bits, c.extensible)),
                         QStringLiteral("48000"), Speaker::right);
        ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.problem.toStdString();
        const auto first = tools.kept(c.channels == 2 ? Speaker::left : Speaker::right, QStringLiteral("48000"));
        ASSERT_EQ(qsizetype(first.size()), MeasurementCheck::expectedLength(48000)) << c.name;
        EXPECT_EQ(peakOf(first), preRoll) << c.name;
        // One 16-bit step is about 0.00003 of full scale, so 1e-4 lets the coarsest encoding here
        // round but would catch a wrong scale factor.
        EXPECT_NEAR(first[std::size_t(preRoll)], 0.5, 1e-4) << c.name;
        if (c.channels == 2) {
            const auto second = tools.kept(Speaker::right, QStringLiteral("48000"));
            ASSERT_EQ(second.size(), first.size()) << c.name;
            EXPECT_EQ(peakOf(second), preRoll + 30) << c.name;
            EXPECT_NEAR(second[std::size_t(preRoll + 30)], -0.25, 1e-4) << c.name;
        } else {
            // A mono file is the chosen speaker only.
            EXPECT_TRUE(tools.kept(Speaker::left, QStringLiteral("48000")).empty()) << c.name;
        }
        EXPECT_EQ(outcome.written.size(), c.channels) << c.name;
    }
}

TEST(ImpulseImportTest, TheEarlierPeakOfAPairSetsTheShift)
{
    // The right speaker arrives first here: it goes to the pre-roll and the
    // left keeps its 75 samples behind it.
    ToolFolderFixture tools;
    // The shift is taken from the right peak at 2000, and the left one at 2075 moves by the same
    // amount, which leaves it 2075 - 2000 = 75 samples after the pre-roll.
    const auto outcome = tools.import(
        tools.source("pair.wav", encodedWav({response(30000, 2075, 0.4), response(30000, 2000, 0.6)}, 44100, 3, 32)),
        QStringLiteral("44100"));
    ASSERT_TRUE(outcome.ok()) << outcome.problem.toStdString();
    const qsizetype preRoll = MeasurementCheck::preRoll(44100);
    EXPECT_EQ(peakOf(tools.kept(Speaker::right, QStringLiteral("44100"))), preRoll);
    EXPECT_EQ(peakOf(tools.kept(Speaker::left, QStringLiteral("44100"))), preRoll + 75);
    EXPECT_EQ(outcome.summary.toStdString(),
              "pair.wav (stereo 32-bit float WAV) imported as the left and right recordings at 44100 Hz");
}

TEST(ImpulseImportTest, ARawFileTakesTheTabsRateAndAPositionGoesToItsOwnFile)
{
    ToolFolderFixture tools;
    const QString path = tools.source("left.pcm", rawFloats(response(20000, 300, 0.7)));
    // Raw floats have no header to name a rate or a channel count, so both the 96000 and the
    // speaker come from the arguments.
    const auto outcome = tools.import(path, QStringLiteral("96000"), Speaker::left, 3);
    ASSERT_TRUE(outcome.ok()) << outcome.problem.toStdString();
    const auto kept = tools.kept(Speaker::left, QStringLiteral("96000"), 3);
    ASSERT_EQ(qsizetype(kept.size()), MeasurementCheck::expectedLength(96000));
    EXPECT_EQ(peakOf(kept), MeasurementCheck::preRoll(96000));
    // The listing holds the _P3 file alone, which shows that the unnumbered left recording was not
    // written along with it.
    EXPECT_EQ(tools.sampleFolder(), QStringList{"LeftSpeakerImpulseResponse96000_P3.pcm"});
    EXPECT_EQ(outcome.summary.toStdString(),
              "left.pcm (raw 32-bit float) imported as the left recording of position 3 at 96000 Hz");
}

TEST(ImpulseImportTest, SoxConvertsAnotherRateKeepingLevelAndDelay)
{
    ToolFolderFixture tools;
    if (!tools.addSox())
        GTEST_SKIP() << "needs Debian's sox";
    // Float samples well above full scale must come back as they were, not
    // clipped by SoX's integer arithmetic; the right speaker 1 ms later. A
    // long export, its peaks 3 s in, is cut down for SoX by one amount for both.
    const auto outcome =
        tools.import(tools.source("room.wav", encodedWav({response(441000, 132300, 3.0), response(441000, 132344, 1.5)},
                                                         44100, 3, 32)),
                     QStringLiteral("48000"));
    ASSERT_TRUE(outcome.ok()) << outcome.problem.toStdString();
    EXPECT_TRUE(outcome.summary.endsWith("at 48000 Hz, converted from 44100 Hz by SoX"))
        << outcome.summary.toStdString();
    const auto left = tools.kept(Speaker::left, QStringLiteral("48000"));
    const auto right = tools.kept(Speaker::right, QStringLiteral("48000"));
    ASSERT_EQ(qsizetype(left.size()), MeasurementCheck::expectedLength(48000));
    const qsizetype preRoll = MeasurementCheck::preRoll(48000);
    EXPECT_EQ(peakOf(left), preRoll);
    // The peaks are 132344 - 132300 = 44 samples apart at 44100 Hz, which is 47.89 samples at
    // 48000 Hz. Peaks sit on whole samples, hence the tolerance of one.
    EXPECT_NEAR(double(peakOf(right) - preRoll), 44.0 * 48000 / 44100, 1.0);
    // One per cent leaves room for the resampled peak falling between two samples; clipping at
    // full scale would give 1.0 instead of 3.0.
    EXPECT_NEAR(left[std::size_t(preRoll)], 3.0, 0.03);
    EXPECT_NEAR(right[std::size_t(peakOf(right))], 1.5, 0.015);
    // SoX's working files are gone.
    EXPECT_EQ(tools.sampleFolder(),
              (QStringList{"LeftSpeakerImpulseResponse48000.pcm", "RightSpeakerImpulseResponse48000.pcm"}));
}

TEST(ImpulseImportTest, SoxFailuresAreNamedInItsOwnWords)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the stand-in SoX is a shell script";
#else
    ToolFolderFixture tools;
    const QString sample = tools.source("room.wav", encodedWav({response(22050, 441, 0.5)}, 44100, 1, 16));
    // The file is at 44100 Hz and the import asks for 48000, so SoX is needed. No sox.exe exists
    // yet, and the message has to name the path that was tried.
    EXPECT_EQ(tools.import(sample, QStringLiteral("48000")).problem.toStdString(),
              "room.wav: SoX could not convert it from 44100 Hz: there is no SoX at " +
                  QDir::toNativeSeparators(tools.root + "/sox-14.3.2/sox.exe").toStdString());
    QDir().mkpath(tools.root + QStringLiteral("/sox-14.3.2"));
    QFile sox(tools.root + QStringLiteral("/sox-14.3.2/sox.exe"));
    ASSERT_TRUE(sox.open(QIODevice::WriteOnly));
    // A script that complains on standard error and exits with 2. The expected message keeps the
    // words after "sox FAIL rate: " and drops that prefix.
    sox.write("#!/bin/sh\necho 'sox FAIL rate: cannot handle this rate' >&2\nexit 2\n");
    // Closing flushes the script to disk before the import runs it; the owner's execute bit is
    // then added so that it can be started at all.
    sox.close();
    sox.setPermissions(sox.permissions() | QFileDevice::ExeOwner);
    EXPECT_EQ(tools.import(sample, QStringLiteral("48000")).problem.toStdString(),
              "room.wav: SoX could not convert it: cannot handle this rate");
    EXPECT_EQ(tools.sampleFolder(), QStringList{});
#endif
}

TEST(ImpulseImportTest, BadFilesAreNamedAndTheEarlierRecordingIsKept)
{
    const std::vector<double> good = response(20000, 500, 0.5);
    std::vector<double> withNan = good;
    withNan[1234] = std::numeric_limits<double>::quiet_NaN();
    const QByteArray whole = encodedWav({good}, 44100, 1, 16);
    QByteArray absurd = whole;
    // A RIFF chunk is a four-letter name followed by a 32-bit little-endian size, so the size sits
    // 4 bytes after "LIST". 0xFFFFFF00 is the 4294967040 in the expected message. data() detaches
    // the copy, so `whole` stays intact.
    qToLittleEndian<quint32>(0xFFFFFF00, absurd.data() + absurd.indexOf("LIST") + 4);
    QByteArray noChannels = whole;
    // The channel count is the second 16-bit field of the fmt body: 4 bytes of name, 4 of size and
    // 2 of format tag make the offset 10.
    qToLittleEndian<quint16>(0, noChannels.data() + noChannels.indexOf("fmt ") + 10);
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *problem;
    };
    // The numbers in the messages follow from the input: 2000 bytes less is 1000 fewer 16-bit
    // samples, so 19000 of 20000, and 4001 bytes is 1000 floats and one byte over.
    const Case cases[] = {
        {"room.wav", QByteArray("not a RIFF file, only text"), "room.wav: not a WAV file"},
        {"cut.wav", whole.left(whole.size() - 2000), "cut.wav: cut off after 19000 of 20000 samples"},
        {"none.wav", noChannels, "none.wav: it has no channels"},
        {"absurd.wav", absurd, "absurd.wav: a \"LIST\" chunk claims 4294967040 bytes, more than the file holds"},
        {"bytes.wav", encodedWav({good}, 44100, 1, 8), "bytes.wav: 8-bit samples are not supported"},
        {"silence.wav", encodedWav({std::vector<double>(20000, 0.0)}, 44100, 3, 32),
         "silence.wav: no clear peak: every sample is zero"},
        {"nan.wav", encodedWav({withNan}, 44100, 3, 32), "nan.wav: sample 1234 is not a number"},
        {"right-silent.wav", encodedWav({good, std::vector<double>(20000, 0.0)}, 44100, 3, 32),
         "right-silent.wav: channel 2: no clear peak: every sample is zero"},
        {"short.wav", encodedWav({response(2000, 500, 0.5)}, 44100, 3, 32),
         "short.wav: too short for an impulse response: 2000 samples, at least 4410 at 44100 Hz"},
        {"odd.pcm", rawFloats(good).left(4001), "odd.pcm: cut off in the middle of a sample (4001 bytes)"},
    };
    ToolFolderFixture tools;
    const QString earlier = tools.source("earlier.pcm", rawFloats(response(20000, 800, 0.25)));
    // Puts a valid left recording in place first, under the very name the bad files would be
    // written to.
    ASSERT_TRUE(tools.import(earlier, QStringLiteral("44100")).ok());
    const auto before = tools.kept(Speaker::left, QStringLiteral("44100"));
    for (const Case &c : cases) {
        const auto outcome = tools.import(tools.source(c.name, c.bytes), QStringLiteral("44100"));
        EXPECT_EQ(outcome.problem.toStdString(), c.problem) << c.name;
        // right-silent.wav has a good first channel, so this also demands that both channels are
        // checked before either is written.
        EXPECT_TRUE(outcome.written.isEmpty()) << c.name;
    }
    EXPECT_EQ(tools.kept(Speaker::left, QStringLiteral("44100")), before);
    EXPECT_EQ(tools.sampleFolder(), QStringList{"LeftSpeakerImpulseResponse44100.pcm"});
    EXPECT_EQ(tools.import(tools.cwd.filePath("gone.wav"), QStringLiteral("44100")).problem.toStdString(),
              "gone.wav: the file is missing");
}

TEST(ImpulseImportTest, PeaksTooFarApartForOneFileAreRefused)
{
    std::vector<std::vector<double>> channels{response(400000, 10, 0.5), response(400000, 300000, 0.5)};
    // The peaks are 300000 - 10 = 299990 samples apart, so no single shift can bring both into
    // 131072 samples. place() returns the reason for refusing.
    const auto why = ImpulseImport::place(channels, 4410, 131072);
    ASSERT_TRUE(why.has_value());
    EXPECT_EQ(why->toStdString(),
              "its channels' peaks lie 299990 samples apart, more than a 131072-sample file can hold");
}

} // namespace
