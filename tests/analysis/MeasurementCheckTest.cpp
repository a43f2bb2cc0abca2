/*
 * Checks the figures MeasurementCheck draws from an impulse recording, and the words made from
 * them, against signals whose answers are known beforehand. synthetic() builds a recording with a
 * chosen peak, noise and delay; of() turns samples into Figures, which levelAroundPeak() and
 * warnings() then take as input. Noise alone, silence and a peak without usable noise before it
 * cover the cases where a figure must be withheld. One test goes through a real file to pin down
 * the raw float format that SampleFiles reads.
 */
#include "analysis/MeasurementCheck.h"
#include "analysis/SampleFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// The recorder's layout at `rate`: a pulse of `peak` `delay` samples after
// time zero, with side lobes as a band-limited pulse has, on noise of
// exactly `noiseRms` (a random sign at that height).
std::vector<float> synthetic(int rate, double peak, double noiseRms, qsizetype delay)
{
    // The pulse and its lobes cover three samples either side of preRoll(rate) + delay, and the
    // caller has to keep that span inside expectedLength(rate).
    std::vector<float> samples(std::size_t(MeasurementCheck::expectedLength(rate)));
    std::uint32_t state = 7;
    for (float &sample : samples) {
        // A linear congruential generator with a fixed seed gives the same noise on every run.
        // Unsigned overflow wraps by definition, and the top bit, the best mixed one, picks the
        // sign.
        state = state * 1664525u + 1013904223u;
        sample = float((state >> 31) ? noiseRms : -noiseRms);
    }
    const auto at = std::size_t(MeasurementCheck::preRoll(rate) + delay);
    samples[at] = float(peak);
    // The band-limited pulse's first side lobes: they belong to the pulse, not to the noise.
    for (int k = 1; k <= 3; ++k) {
        // For a peak of 0.5 the lobes are -0.1, -0.05 and about -0.033, on both sides.
        samples[at - k] = float(-peak * 0.2 / k);
        samples[at + k] = float(-peak * 0.2 / k);
    }
    return samples;
}

} // namespace

TEST(MeasurementCheck, FiguresOfASyntheticImpulseWithKnownPeakNoiseAndDelay)
{
    struct Case {
        int rate;
        double peak;
        double noiseDbfs;
        qsizetype delay;
    };
    const Case cases[] = {
        {44100, 0.5, -80.0, 100}, {48000, -0.25, -60.0, 17088 - 4800},
        {88200, 0.9, -100.0, 0},  {96000, 0.05, -60.0, 34176 - 9600},
        {44100, 0.01, -75.0, 13},
    };
    for (const Case &c : cases) {
        // Amplitude from decibels: -80 dBFS gives 0.0001. With a peak of 0.5, or -6.02 dBFS, the
        // expected signal-to-noise ratio is 73.98 dB.
        const double noise = std::pow(10.0, c.noiseDbfs / 20.0);
        const auto samples = synthetic(c.rate, c.peak, noise, c.delay);
        const MeasurementCheck::Figures figures = MeasurementCheck::of(samples, c.rate);
        const double peakDb = 20.0 * std::log10(std::fabs(c.peak));
        EXPECT_NEAR(figures.peakDbfs, peakDb, 0.1) << c.rate << " " << c.peak;
        ASSERT_TRUE(figures.signalToNoiseDb) << c.rate;
        EXPECT_NEAR(*figures.signalToNoiseDb, peakDb - c.noiseDbfs, 0.1) << c.rate << " " << c.peak;
        EXPECT_NEAR(double(figures.peakIndex), double(MeasurementCheck::preRoll(c.rate) + c.delay), 1.0) << c.rate;
        // Arrival counts from the pre-roll, not from the start of the file: 100 samples at 44100
        // Hz are 2.27 ms. The tolerance is the length of one sample.
        EXPECT_NEAR(figures.arrivalMs, 1000.0 * double(c.delay) / c.rate, 1000.0 / c.rate) << c.rate;
        EXPECT_TRUE(figures.clearImpulse) << c.rate;
    }
}

TEST(MeasurementCheck, NoiseAloneOrSilenceIsNoClearImpulse)
{
    std::vector<float> noise(131072);
    std::uint32_t state = 3;
    for (float &sample : noise) {
        state = state * 1664525u + 1013904223u;
        // Uniform noise of +-0.01 with one louder click below: no impulse.
        sample = float(int32_t(state) / 2147483648.0 * 0.01);
    }
    // Five times the noise's largest value, about 14 dB above it: loud enough to be the peak, yet
    // not to count as an impulse.
    noise[50000] = 0.05f;
    EXPECT_FALSE(MeasurementCheck::of(noise, 44100).clearImpulse);
    const MeasurementCheck::Figures silent = MeasurementCheck::of(std::vector<float>(131072, 0.0f), 44100);
    EXPECT_FALSE(silent.clearImpulse);
    // The logarithm of zero is minus infinity, so the bound accepts that as well as a finite floor
    // of -999 or lower.
    EXPECT_LE(silent.peakDbfs, -999.0);
}

TEST(MeasurementCheck, APeakTooCloseToTheStartLeavesNoNoiseToMeasure)
{
    auto samples = synthetic(48000, 0.5, 1e-4, 0);
    // Wipes the pulse that synthetic() placed and all noise but the first four samples. The new
    // peak at 244 then has nonzero samples before it, and still no ratio may be given.
    std::fill(samples.begin() + 4, samples.end(), 0.0f);
    samples[4 + 240] = 0.5f; // 5 ms in: nothing before the pulse's own ringing
    EXPECT_FALSE(MeasurementCheck::of(samples, 48000).signalToNoiseDb);
}

TEST(MeasurementCheck, ReadsTheRecordersFileFormatAndRefusesACutSample)
{
    // The check reads the recorder's files through the one recording reader;
    // at 10 Hz a single sample is long enough, and the -1.5 stands clear of
    // the zeros after it.
    QTemporaryDir dir;
    const QString path = dir.filePath("impulse.pcm");
    QByteArray bytes(400, '\0');
    const float values[] = {0.25f, -1.5f, 1e-7f};
    for (int i = 0; i < 3; ++i)
        qToLittleEndian(values[i], bytes.data() + 4 * i);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const SampleFiles::Mono read = SampleFiles::readImpulse(path, 10);
    ASSERT_TRUE(read.ok()) << read.fault.toStdString();
    // 400 bytes are 100 floats, three set and the rest zero. Widening a float to double is exact,
    // so the samples can be compared for equality, 1e-7 included.
    std::vector<double> expected(100, 0.0);
    std::copy(std::begin(values), std::end(values), expected.begin());
    EXPECT_EQ(read.samples, expected);

    ASSERT_TRUE(file.open(QIODevice::Append));
    // Makes the file 401 bytes long, one more than a multiple of four.
    file.write("\x01", 1);
    file.close();
    EXPECT_FALSE(SampleFiles::readImpulse(path, 10).ok()) << "a cut-off sample";
    EXPECT_FALSE(SampleFiles::readImpulse(dir.filePath("missing.pcm"), 10).ok());
}

TEST(MeasurementCheck, LevelAroundThePeakSpansFiveMillisecondsBeforeToFiftyAfter)
{
    const auto samples = synthetic(48000, 0.5, 1e-3, 1000);
    const auto figures = MeasurementCheck::of(samples, 48000);
    const QList<QPointF> points = MeasurementCheck::levelAroundPeak(samples, 48000, figures);
    // At 48 samples a millisecond, 5 ms are 240 points and 50 ms are 2400, with the peak itself
    // between them at index 240.
    ASSERT_EQ(points.size(), 240 + 1 + 2400);
    EXPECT_DOUBLE_EQ(points.first().x(), -5.0);
    EXPECT_DOUBLE_EQ(points.last().x(), 50.0);
    EXPECT_NEAR(points.at(240).y(), -6.02, 0.01);
    // The noise has the same magnitude at every sample, so a single point can be held to 0.001,
    // which is -60 dB.
    EXPECT_NEAR(points.at(0).y(), -60.0, 0.01);
}

TEST(MeasurementCheck, ArrivalDifferenceInMillisecondsAndCentimetres)
{
    // Sound travels about 34.3 cm in a millisecond: 0.29 ms gives 9.9 cm, shown as 10, and 1.5 ms
    // gives 51.
    const std::tuple<double, double, QString> cases[] = {
        {2.27, 2.56, "Right arrives 0.29 ms (10 cm) later"},
        {3.0, 1.5, "Left arrives 1.50 ms (51 cm) later"},
        {2.0, 2.0, "Both speakers arrive together"},
    };
    for (const auto &[left, right, text] : cases)
        EXPECT_EQ(MeasurementCheck::arrivalDifference(left, right), text) << left << " " << right;
}

TEST(MeasurementCheck, WarningsInPlainWords)
{
    MeasurementCheck::Figures good;
    good.peakDbfs = -12.0;
    good.signalToNoiseDb = 60.0;
    good.clearImpulse = true;
    // Changes one figure in a copy of the good set, so each row has a single cause for its warning
    // and `good` stays as it is for the others.
    auto with = [good](auto change) {
        MeasurementCheck::Figures figures = good;
        change(figures);
        return figures;
    };
    struct Case {
        MeasurementCheck::Figures figures;
        bool clipped;
        std::optional<double> drift;
        QStringList words;
    };
    // The rows sit on both sides of each limit without fixing it: a drift of 1.5 ppm passes
    // unmentioned while 20.8 is reported, and the sign is always written out.
    const Case cases[] = {
        {good, false, std::nullopt, {}},
        {good, false, 1.5, {}},
        {good, true, std::nullopt, {"clipped: lower the input level"}},
        {good, false, 20.8, {"clock drift corrected (+20.8 ppm)"}},
        {good, false, -104.0, {"clock drift corrected (-104.0 ppm)"}},
        {with([](auto &f) { f.peakDbfs = -35.0; }), false, std::nullopt, {"too quiet: raise the level"}},
        {with([](auto &f) { f.signalToNoiseDb = 39.9; }), false, std::nullopt, {"noisy (39.9 dB above the noise)"}},
        {with([](auto &f) { f.clearImpulse = false; }), false, std::nullopt, {"no clear impulse"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeasurementCheck::warnings(c.figures, c.clipped, c.drift), c.words)
            << c.words.join(", ").toStdString();
}
