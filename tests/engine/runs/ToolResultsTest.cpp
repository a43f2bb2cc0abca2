// The checks that decide whether DRC's and SoX's files may replace a filter.
#include "engine/ToolResults.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Returns void because ASSERT_TRUE needs that, so a failed open ends only this helper and the
// calling test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    // The QFile closes when it goes out of scope, so the bytes are on disk before the caller hands
    // the path to ToolResults. Truncating matters because the cases of a test reuse one file name,
    // and a shorter case must not keep the tail of a longer one.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// WAV numbers are little-endian whatever the host is, hence the explicit conversion.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The defaults describe a file that passes: 100 frames of 2 channels at 4 bytes each, so 800
// sample bytes. A case changes just the fields it is about.
struct WavShape {
    quint16 format = 3;
    quint16 channels = 2;
    quint32 rate = 44100;
    quint16 bits = 32;
    quint32 frames = 100;    // as the data chunk's size says
    qsizetype present = -1;  // sample bytes actually there; -1: all of them
    bool extensible = false; // WAVE_FORMAT_EXTENSIBLE with `format` as its sub-format
    bool dataFirst = false;  // the data chunk before the format chunk
};

QByteArray wavBytes(const WavShape &s)
{
    // With the defaults the byte rate is 44100 * 2 * 32 / 8 = 352800 and the frame size is 8
    // bytes. The plain chunk holds 16 bytes.
    QByteArray fmt = le16(s.extensible ? 0xFFFE : s.format) + le16(s.channels) + le32(s.rate) +
                     le32(s.rate * s.channels * s.bits / 8) + le16(static_cast<quint16>(s.channels * s.bits / 8)) +
                     le16(s.bits);
    // The extension takes the chunk to 40 bytes. Its leading 22 counts what follows it: 2 for the
    // valid bits, 4 for the speaker mask (3 is front left and right) and 16 for the sub-format,
    // whose first two bytes carry the format code.
    if (s.extensible)
        fmt += le16(22) + le16(s.bits) + le32(3) + le16(s.format) + QByteArray(14, '\0');
    // The size comes from `frames`, not from `present`, so a case can promise 800 bytes and
    // deliver 400.
    const quint32 dataSize = s.frames * s.channels * s.bits / 8;
    QByteArray samples(s.present < 0 ? dataSize : s.present, '\x11');
    const QByteArray fmtChunk = "fmt " + le32(static_cast<quint32>(fmt.size())) + fmt;
    const QByteArray dataChunk = "data" + le32(dataSize) + samples;
    const QByteArray body = s.dataFirst ? dataChunk + fmtChunk : fmtChunk + dataChunk;
    // The RIFF size counts "WAVE" and the bytes really there. With `present` set it still fits the
    // file, and only the data chunk's size gives the missing samples away.
    return "RIFF" + le32(static_cast<quint32>(4 + body.size())) + "WAVE" + body;
}

} // namespace

TEST(ToolResults, ExpectedSamplesFollowTheCommandLineThenTheBaseFileThenTheRate)
{
    ScopedWorkingDirectory cwd;
    struct Case {
        const char *name;
        QByteArray baseFile; // empty: no base file
        QString arguments;
        QString rate;
        qint64 samples;
    };
    // Without a usable PSOutWindow line the count depends on the rate: 65536 at 44100 and 48000,
    // 131072 at 88200 and 96000. The XPSOutWindow case runs at 96000 so that this fallback cannot
    // be mistaken for the 8 in the file.
    const Case cases[] = {
        {"no base file at 44100", {}, QString(), QStringLiteral("44100"), 65536},
        {"no base file at 48000", {}, QString(), QStringLiteral("48000"), 65536},
        {"no base file at 88200", {}, QString(), QStringLiteral("88200"), 131072},
        {"no base file at 96000", {}, QString(), QStringLiteral("96000"), 131072},
        {"base file", "BCInitWindow = 131072\nPSOutWindow = 32768\n", QString(), QStringLiteral("44100"), 32768},
        {"a later line wins", "PSOutWindow = 32768\nPSOutWindow = 16384\n", QString(), QStringLiteral("44100"), 16384},
        {"a commented-out line does not count", "PSOutWindow = 65536\n# PSOutWindow = 8\n", QString(),
         QStringLiteral("44100"), 65536},
        {"a longer name is another setting", "XPSOutWindow = 8\n", QString(), QStringLiteral("96000"), 131072},
        {"the command line overrides the file", "PSOutWindow = 32768\n",
         QStringLiteral("--BCInitWindow=131072 --PSOutWindow=4096"), QStringLiteral("44100"), 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the case before would answer for a case that wants none.
        QFile::remove(QStringLiteral("base.drc"));
        if (!c.baseFile.isEmpty())
            write(QStringLiteral("base.drc"), c.baseFile);
        EXPECT_EQ(ToolResults::expectedSamples(QStringLiteral("base.drc"), c.arguments, c.rate), c.samples);
    }
}

TEST(ToolResults, OnlyACompleteTwoChannelFloatWavAtTheRatePasses)
{
    ScopedWorkingDirectory cwd;
    const QString cutOff = QStringLiteral("SoX wrote a cut-off file");
    const QString notFloatStereo = QStringLiteral("SoX wrote no two-channel 32-bit float WAV file at 44100 Hz");
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<QString> problem;
    };
    WavShape good;
    // Each call starts from a fresh default shape, so changes do not add up from case to case.
    auto shaped = [](auto change) {
        WavShape s;
        change(s);
        return wavBytes(s);
    };
    // The caller asks for 100 frames. A file of 99 is complete in itself, yet it is reported as
    // cut off, while 101 gets a message with both counts.
    const Case cases[] = {
        {"complete", wavBytes(good), std::nullopt},
        {"extensible float", shaped([](WavShape &s) { s.extensible = true; }), std::nullopt},
        {"empty", QByteArray(), QStringLiteral("SoX wrote an empty file")},
        {"cut inside the header", wavBytes(good).left(10), cutOff},
        {"cut inside the samples", shaped([](WavShape &s) { s.present = 400; }), cutOff},
        {"cut before the data chunk", wavBytes(good).left(50), cutOff},
        {"fewer frames than the raw files", shaped([](WavShape &s) { s.frames = 99; }), cutOff},
        {"more frames than the raw files", shaped([](WavShape &s) { s.frames = 101; }),
         QStringLiteral("SoX wrote 101 frames instead of 100")},
        {"one channel", shaped([](WavShape &s) { s.channels = 1; }), notFloatStereo},
        {"another rate", shaped([](WavShape &s) { s.rate = 48000; }), notFloatStereo},
        {"integer samples", shaped([](WavShape &s) { s.format = 1; }), notFloatStereo},
        {"extensible integer", shaped([](WavShape &s) {
             // The outer format tag is the same as in the accepted extensible float case; only the
             // sub-format tells that these are integers.
             s.extensible = true;
             s.format = 1;
         }),
         notFloatStereo},
        {"16-bit", shaped([](WavShape &s) { s.bits = 16; }), notFloatStereo},
        {"samples before any format", shaped([](WavShape &s) { s.dataFirst = true; }), notFloatStereo},
        {"not RIFF", "RIFX" + wavBytes(good).mid(4), notFloatStereo},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("made.wav"), c.bytes);
        EXPECT_EQ(ToolResults::wavProblem(QStringLiteral("made.wav"), 44100, 100), c.problem);
    }
    // A missing file has its own message, apart from the one for an empty file.
    EXPECT_EQ(ToolResults::wavProblem(QStringLiteral("absent.wav"), 44100, 100), QString("SoX wrote no file"));
}

TEST(ToolResults, FirstWarningIsShortenedToItsFirstClause)
{
    ScopedWorkingDirectory cwd;
    struct Case {
        const char *name;
        QByteArray output;
        std::optional<QString> warning;
    };
    // The text after "Warning:" ends at the first comma or full stop in these cases. A clause of
    // 120 characters becomes 77 plus three dots, 80 in all, and a warning without text still
    // yields words to show.
    const Case cases[] = {
        {"none", "Parsing completed.\nImpulse center found at sample 2047.\n", std::nullopt},
        {"DRC's prewindowing warning",
         "Parsing completed.\n!!Warning: input signal too short for correct signal prewindowing, spurious spikes may "
         "be generated.\nDone.\n",
         QStringLiteral("input signal too short for correct signal prewindowing")},
        {"the first of two", "Warning: one.\nWarning: two.\n", QStringLiteral("one")},
        {"a long one is cut", "Warning: " + QByteArray(120, 'w') + "\n",
         QString(77, QLatin1Char('w')) + QStringLiteral("...")},
        {"a bare warning", "Warning:\n", QStringLiteral("a warning")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("out.txt"), c.output);
        EXPECT_EQ(ToolResults::firstWarning(QStringLiteral("out.txt")), c.warning);
    }
}
