/*
 * Checks a generated pair of loudspeaker impulse responses in two ways: by calling SyntheticRoom
 * and measuring the returned samples, and by running the program built on it and reading the files
 * it leaves in a temporary folder. Small helpers reduce a response to its peak position, its
 * energy over a range or its level at one frequency. littleEndianBytes gives the raw form that is
 * hashed or compared with a file. The program tests take the library's own output as the expected
 * file content, so only the direct tests tie the samples to fixed properties and pinned hashes.
 */
#include "SyntheticRoom.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Channel = SyntheticRoom::Channel;

// Compares magnitudes, so a negative peak counts too. The comparison is strict, so the first of
// several equal peaks wins: {0.1, -0.9, 0.9} gives 1. An empty vector gives 0, which must not be
// used as an index.
std::size_t loudestSample(const std::vector<float> &samples)
{
    std::size_t at = 0;
    for (std::size_t n = 1; n < samples.size(); ++n)
        if (std::fabs(samples[n]) > std::fabs(samples[at]))
            at = n;
    return at;
}

// Sums squares over the half-open range [from, to) and does not check it, so `to` may be at most
// the size. The sum is kept in double so that the faint tail is not lost to rounding. Squares
// cannot cancel, so a result of 0.0 means silence throughout the range.
double energy(const std::vector<float> &samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t n = from; n < to; ++n)
        sum += double(samples[n]) * samples[n];
    return sum;
}

QByteArray littleEndianBytes(const std::vector<float> &samples)
{
    QByteArray bytes;
    for (float sample : samples) {
        std::uint32_t bits = 0;
        // Copies the bit pattern instead of converting the value. Shifting out the lowest byte
        // first then gives the same order on any host: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
        std::memcpy(&bits, &sample, 4);
        for (int b = 0; b < 4; ++b)
            bytes.append(char(bits >> (8 * b)));
    }
    return bytes;
}

int runProgram(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUILLET_SYNTHROOM_PROGRAM), arguments);
    // Also false when the program could not be started, so -1 stays apart from the exit codes 0
    // and 2 that the tests ask for.
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitCode();
}

} // namespace

// The parameter is the sample rate in Hz. TEST_P needs a fixture class of its own even when there
// is nothing to set up.
class SyntheticRoomAtRate : public testing::TestWithParam<int> {};

TEST_P(SyntheticRoomAtRate, looksLikeARoomThatDrcCanWindow)
{
    const int rate = GetParam();
    const std::size_t length = SyntheticRoom::defaultLength(rate);
    // 131072 samples at 48000 and 262144 at 96000 both last about 2.73 s, so doubling the rate
    // does not shorten the room's tail.
    EXPECT_GE(length, rate <= 48000 ? 131072u : 262144u);
    const auto left = SyntheticRoom::impulseResponse(Channel::Left, rate, length);
    const auto right = SyntheticRoom::impulseResponse(Channel::Right, rate, length);
    // Fatal, because the code below indexes into both vectors and subtracts a whole second from
    // the length.
    ASSERT_EQ(left.size(), length);
    ASSERT_EQ(right.size(), length);

    const std::size_t direct = SyntheticRoom::directSoundSample(rate);
    const std::size_t delay = SyntheticRoom::rightDelaySamples(rate);
    EXPECT_GT(direct, 2048u); // more than DRC's pre-window before the center
    // The bounds are in samples and shared by all rates: 3 samples at 44100 are 68 µs, 20 at 96000
    // are 208 µs.
    EXPECT_GE(delay, 3u);
    EXPECT_LE(delay, 20u);
    EXPECT_EQ(loudestSample(left), direct);
    EXPECT_EQ(loudestSample(right), direct + delay);
    EXPECT_FLOAT_EQ(std::fabs(left[direct]), SyntheticRoom::peak);
    EXPECT_FLOAT_EQ(std::fabs(right[direct + delay]), SyntheticRoom::peak);
    EXPECT_EQ(energy(left, 0, direct), 0.0);

    // The room rings on and dies away: clearly something after the first
    // reflections, next to nothing in the last second.
    const double early = energy(left, direct + rate / 50, direct + rate / 5);
    // The minimum lengths above exceed one second at each tested rate, so this unsigned
    // subtraction cannot wrap. The early window runs from 20 ms to 200 ms after the direct sound,
    // and the factor 1e-6 below asks for 60 dB less energy.
    const double late = energy(left, length - rate, length);
    EXPECT_GT(early, 1e-3);
    EXPECT_LT(late, early * 1e-6);
    EXPECT_NE(left, right);
}

INSTANTIATE_TEST_SUITE_P(AllRates, SyntheticRoomAtRate, testing::Values(44100, 48000, 88200, 96000));

TEST(SyntheticRoom, isTheSameOnEveryRunAndEveryPlatform)
{
    const auto left = SyntheticRoom::impulseResponse(Channel::Left, 44100, SyntheticRoom::defaultLength(44100));
    EXPECT_EQ(left, SyntheticRoom::impulseResponse(Channel::Left, 44100, SyntheticRoom::defaultLength(44100)));
    // A shorter length must cut the same response off, not reshape or rescale it.
    const auto cut = SyntheticRoom::impulseResponse(Channel::Left, 44100, 5000);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), left.begin()));
    // Pinned bytes: a change here means the room or its arithmetic changed.
    const auto right = SyntheticRoom::impulseResponse(Channel::Right, 96000, SyntheticRoom::defaultLength(96000));
    // 16 hex digits are the first 8 bytes of the hash. The two hashes differ in both channel and
    // rate, so each covers arithmetic that the other does not.
    EXPECT_EQ(QCryptographicHash::hash(littleEndianBytes(left), QCryptographicHash::Sha256).toHex().left(16),
              "f5ac3b7629c0043a");
    EXPECT_EQ(QCryptographicHash::hash(littleEndianBytes(right), QCryptographicHash::Sha256).toHex().left(16),
              "5ca689e059064114");
}

TEST(SyntheticRoomProgram, writesTheRecordingsNamesAndKeepsExistingFilesWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile recorded(dir.filePath(QStringLiteral("LeftSpeakerImpulseResponse48000.pcm")));
    ASSERT_TRUE(recorded.open(QIODevice::WriteOnly));
    recorded.write("a real recording");
    // Closing flushes the text to disk before the program looks at the file, and lets the same
    // QFile be opened again for reading below.
    recorded.close();

    // A repeated --rate adds to the list: two rates times two channels make the four files
    // expected below, one of them the file already there.
    ASSERT_EQ(runProgram({dir.path(), QStringLiteral("--rate"), QStringLiteral("48000"), QStringLiteral("--rate"),
                          QStringLiteral("44100"), QStringLiteral("--keep-existing")}),
              0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"LeftSpeakerImpulseResponse44100.pcm", "LeftSpeakerImpulseResponse48000.pcm",
                           "RightSpeakerImpulseResponse44100.pcm", "RightSpeakerImpulseResponse48000.pcm"}));
    QFile written(dir.filePath(QStringLiteral("RightSpeakerImpulseResponse44100.pcm")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), littleEndianBytes(SyntheticRoom::impulseResponse(
                                     Channel::Right, 44100, SyntheticRoom::defaultLength(44100))));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(recorded.readAll(), QByteArray("a real recording"));
    recorded.close();

    // Without --keep-existing every rate is written afresh.
    ASSERT_EQ(runProgram({dir.path()}), 0);
    // With no --rate the program writes four rates for both channels. The size check that follows
    // shows that the 16-byte text was replaced by samples of 4 bytes each.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 8);
    EXPECT_EQ(QFileInfo(recorded).size(), qint64(SyntheticRoom::defaultLength(48000) * 4));

    EXPECT_EQ(runProgram({dir.path(), QStringLiteral("--rate"), QStringLiteral("22050")}), 2);
    EXPECT_NE(runProgram({dir.filePath(QStringLiteral("missing"))}), 0);
}

namespace {

// The level in dB of `samples` at `hz` over their first `seconds`, as one
// bin of a Fourier transform (Goertzel's recurrence).
double levelAt(const std::vector<float> &samples, double hz, int rate, double seconds)
{
    // The phase step per sample, for example about 0.0171 rad for 131 Hz at 48000. The frequency
    // need not fall on a whole bin.
    const double w = 2.0 * 3.14159265358979323846 * hz / rate;
    const double coefficient = 2.0 * std::cos(w);
    double previous = 0.0, before = 0.0;
    const std::size_t end = std::min(samples.size(), std::size_t(seconds * rate));
    for (std::size_t n = 0; n < end; ++n) {
        const double current = samples[n] + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    // Power from the last two states of the recurrence. It is not divided by the window length, so
    // only levels taken with the same rate and duration can be compared.
    return 10.0 * std::log10(previous * previous + before * before - coefficient * previous * before);
}

} // namespace

TEST(SyntheticRoom, positionsAroundTheSeatHearTheSameRoomDifferently)
{
    const int rate = 48000;
    const std::size_t length = SyntheticRoom::defaultLength(rate);
    for (Channel channel : {Channel::Left, Channel::Right}) {
        SCOPED_TRACE(channel == Channel::Left ? "left" : "right");
        const auto seat = SyntheticRoom::impulseResponse(channel, rate, length);
        EXPECT_EQ(SyntheticRoom::impulseResponse(channel, rate, length, 1), seat);
        const std::size_t seatArrival = loudestSample(seat);
        std::vector<std::vector<float>> positions;
        double quietestMode = 1e9, loudestMode = -1e9;
        for (int position = 1; position <= SyntheticRoom::positionCount; ++position) {
            SCOPED_TRACE(position);
            const auto heard = SyntheticRoom::impulseResponse(channel, rate, length, position);
            ASSERT_EQ(heard.size(), length);
            // The limit below is 0.36 / 343 * 48000, about 50 samples either way. Both indices are
            // turned into double first, as an unsigned difference would wrap for a position nearer
            // than the seat.
            const std::size_t arrival = loudestSample(heard);
            EXPECT_FLOAT_EQ(std::fabs(heard[arrival]), SyntheticRoom::peak);
            // At most the diagonal's 35 cm nearer or farther.
            EXPECT_LE(std::fabs(double(arrival) - double(seatArrival)), 0.36 / 343.0 * rate);
            EXPECT_EQ(energy(heard, 0, arrival), 0.0);
            // Only earlier positions are in the list, since `heard` is added at the end of the
            // pass, so each pair is compared once and no response with itself.
            for (const auto &other : positions)
                EXPECT_NE(heard, other);
            const double mode = levelAt(heard, channel == Channel::Left ? 131.0 : 126.0, rate, 0.5);
            quietestMode = std::min(quietestMode, mode);
            loudestMode = std::max(loudestMode, mode);
            positions.push_back(heard);
        }
        // The highest mode's standing wave is short enough to change its level
        // by a few dB across the area, not to vanish from it.
        EXPECT_GT(loudestMode - quietestMode, 1.0);
        EXPECT_LT(loudestMode - quietestMode, 20.0);
    }
}

TEST(SyntheticRoomProgram, writesPositionFilesWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(runProgram({dir.path(), QStringLiteral("--rate"), QStringLiteral("44100"), QStringLiteral("--positions"),
                          QStringLiteral("2")}),
              0);
    // Position files come on top of the plain ones: three files for each channel. The plain name
    // sorts first because "." comes before "_".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"LeftSpeakerImpulseResponse44100.pcm", "LeftSpeakerImpulseResponse44100_P1.pcm",
                           "LeftSpeakerImpulseResponse44100_P2.pcm", "RightSpeakerImpulseResponse44100.pcm",
                           "RightSpeakerImpulseResponse44100_P1.pcm", "RightSpeakerImpulseResponse44100_P2.pcm"}));
    QFile second(dir.filePath(QStringLiteral("RightSpeakerImpulseResponse44100_P2.pcm")));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), littleEndianBytes(SyntheticRoom::impulseResponse(
                                    Channel::Right, 44100, SyntheticRoom::defaultLength(44100), 2)));
    // Below the range, above it and not a number: each is refused with the same exit code as an
    // unknown rate.
    for (const char *count : {"0", "10", "x"})
        EXPECT_EQ(runProgram({dir.path(), QStringLiteral("--positions"), QString::fromLatin1(count)}), 2) << count;
}
