#include "analysis/ResponseAnalysis.h"
#include "analysis/Convolver.h"
#include "target/FrequencyAmplitudePoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Analysis = ResponseAnalysis;

std::vector<double> impulseAt(std::size_t length, std::size_t position, double value = 1.0)
{
    std::vector<double> h(length, 0.0);
    h[position] = value;
    return h;
}

// The response of an all-pole room: a few decaying resonances behind a
// pre-roll of silence. Its exact inverse is the FIR filter of the poles'
// polynomial, returned in `inverse`.
std::vector<double> resonantRoom(int rate, std::size_t preRoll, std::size_t length, std::vector<double> &inverse)
{
    struct Resonance {
        double frequency;
        double radius;
    };
    const Resonance resonances[] = {{90.0, 0.995}, {1400.0, 0.98}, {6000.0, 0.9}};
    std::vector<double> denominator{1.0};
    for (const Resonance &r : resonances) {
        const double theta = 2 * std::numbers::pi * r.frequency / rate;
        const double section[] = {1.0, -2 * r.radius * std::cos(theta), r.radius * r.radius};
        std::vector<double> product(denominator.size() + 2, 0.0);
        for (std::size_t i = 0; i < denominator.size(); ++i)
            for (std::size_t j = 0; j < 3; ++j)
                product[i + j] += denominator[i] * section[j];
        denominator = product;
    }
    inverse = denominator;
    std::vector<double> h(length, 0.0);
    for (std::size_t n = preRoll; n < length; ++n) {
        double y = n == preRoll ? 1.0 : 0.0;
        for (std::size_t k = 1; k < denominator.size() && k <= n - preRoll; ++k)
            y -= denominator[k] * h[n - k];
        h[n] = y;
    }
    return h;
}

TEST(ResponseAnalysisTest, DisplayFrequenciesRunAt48PerOctaveFrom20HzTo20kHz)
{
    const QVector<double> &f = Analysis::displayFrequencies();
    ASSERT_EQ(f.size(), 479); // 48 · log2(1000) = 478.3
    EXPECT_DOUBLE_EQ(f.front(), 20.0);
    EXPECT_NEAR(f[48], 40.0, 1e-9);
    EXPECT_LE(f.back(), 20000.0);
    EXPECT_GT(f.back() * std::exp2(1.0 / 48), 20000.0);
}

TEST(ResponseAnalysisTest, PeakIsTheFirstSampleOfLargestMagnitude)
{
    EXPECT_EQ(Analysis::peakIndex(std::vector<double>{0.1, -0.5, 0.5, -0.5}), 1U);
    EXPECT_EQ(Analysis::peakIndex(std::vector<double>{0.0, 0.2, -0.9, 0.3}), 2U);
    EXPECT_EQ(Analysis::peakIndex(std::vector<double>{}), 0U);
}

TEST(ResponseAnalysisTest, WindowRunsFrom150msBeforeThePeakToHalfASecondAfterClippedToTheFile)
{
    struct Case {
        std::size_t length, peak;
        int rate;
        Analysis::Window expected;
    };
    const Case cases[] = {
        // 150 ms = 7200 samples, 0.5 s = 24000, 15 ms = 720, 50 ms = 2400 at 48000.
        {131072, 10000, 48000, {2800, 31200, 2400, 720}},
        {131072, 8896, 48000, {1696, 31200, 2400, 720}}, // a filter's delay after the recorder's pre-roll
        {131072, 4800, 48000, {0, 28800, 2400, 720}},    // the recorder's 100 ms pre-roll: clipped at the start
        {131072, 100, 48000, {0, 24100, 2400, 0}},       // the 5 ms before the peak never fade
        {131072, 500, 48000, {0, 24500, 2400, 260}},     // so the fade-in ends 240 samples before it
        {131072, 0, 48000, {0, 24000, 2400, 0}},         // nothing before the peak to fade
        {20000, 10000, 48000, {2800, 17200, 2400, 720}}, // clipped at the end
        {1000, 900, 48000, {0, 1000, 340, 660}},         // shorter than the fades: what is left fades out
        {262144, 19200, 96000, {4800, 62400, 4800, 1440}},
        {131072, 8820, 44100, {2205, 28665, 2205, 662}}, // round(6615), round(661.5) = 662
    };
    for (const Case &c : cases) {
        const Analysis::Window w = Analysis::peakWindow(c.length, c.peak, c.rate);
        EXPECT_EQ(w.start, c.expected.start) << c.length << " " << c.peak;
        EXPECT_EQ(w.length, c.expected.length) << c.length << " " << c.peak;
        EXPECT_EQ(w.fadeLength, c.expected.fadeLength) << c.length << " " << c.peak;
        EXPECT_EQ(w.fadeInLength, c.expected.fadeInLength) << c.length << " " << c.peak;
    }
}

TEST(ResponseAnalysisTest, TransformIsAPowerOfTwoOfAtLeastTwiceTheWindowAndAtLeast65536)
{
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 65536},      {24240, 65536},  {32768, 65536},
                                                         {32769, 131072}, {48480, 131072}, {262144, 524288}};
    for (const auto &[window, n] : cases)
        EXPECT_EQ(Analysis::transformLength(window), n) << window;
}

TEST(ResponseAnalysisTest, UnitImpulseGivesZeroDecibelsWhereverItSits)
{
    struct Case {
        int rate;
        std::size_t length, position;
    };
    const Case cases[] = {{44100, 131072, 0}, {48000, 131072, 4800}, {96000, 262144, 9600}, {44100, 10000, 100}};
    for (const Case &c : cases) {
        const QVector<double> db = Analysis::response(impulseAt(c.length, c.position), c.rate);
        ASSERT_EQ(db.size(), Analysis::displayFrequencies().size());
        for (qsizetype i = 0; i < db.size(); ++i)
            ASSERT_NEAR(db[i], 0.0, 1e-9) << c.rate << " " << c.position << " at " << Analysis::displayFrequencies()[i];
    }
}

TEST(ResponseAnalysisTest, PureDelayLeavesTheResponseUnchanged)
{
    std::vector<double> inverse;
    const std::vector<double> room = resonantRoom(48000, 100, 60000, inverse);
    const QVector<double> original = Analysis::response(room, 48000);
    for (const std::size_t delay : {1U, 333U, 20000U}) {
        std::vector<double> delayed(delay, 0.0);
        delayed.insert(delayed.end(), room.begin(), room.end());
        const QVector<double> moved = Analysis::response(delayed, 48000);
        for (qsizetype i = 0; i < original.size(); ++i)
            ASSERT_NEAR(moved[i], original[i], 1e-9) << delay << " at " << Analysis::displayFrequencies()[i];
    }
}

TEST(ResponseAnalysisTest, TwoTapEchoGivesItsSmoothedComb)
{
    struct Case {
        double echo;
        std::size_t delay;
        int rate;
    };
    const Case cases[] = {{0.5, 24, 48000}, {-0.7, 7, 44100}, {0.3, 96, 96000}, {0.9, 44, 88200}};
    const double low = std::exp2(-1.0 / 12), high = std::exp2(1.0 / 12);
    for (const Case &c : cases) {
        std::vector<double> h = impulseAt(131072, 1000);
        h[1000 + c.delay] = c.echo;
        const QVector<double> db = Analysis::response(h, c.rate);
        // |1 + a·e^(-jωd)|² = 1 + a² + 2a·cos(ωd), averaged over the band by
        // its integral: the mean of cos(ωd) from ω1 to ω2 is (sin ω2d − sin ω1d) / ((ω2 − ω1)·d).
        for (qsizetype i = 0; i < db.size(); ++i) {
            const double f = Analysis::displayFrequencies()[i];
            const double w1 = 2 * std::numbers::pi * f * low / c.rate;
            const double w2 = 2 * std::numbers::pi * f * high / c.rate;
            const double d = static_cast<double>(c.delay);
            const double meanCos = (std::sin(w2 * d) - std::sin(w1 * d)) / ((w2 - w1) * d);
            const double expected = 10 * std::log10(1 + c.echo * c.echo + 2 * c.echo * meanCos);
            ASSERT_NEAR(db[i], expected, 0.05) << c.echo << " " << c.delay << " at " << f;
        }
    }
}

// Pre-response (a band limit's or a linear-phase filter's ringing before the
// peak) is as much the response as what follows the peak: an echo that far
// before the peak must read as the same comb as one as far after it, right
// back to the recorder's pre-roll of a tenth of a second.
TEST(ResponseAnalysisTest, EchoBeforeThePeakReadsAsTheSameEchoAfterIt)
{
    struct Case {
        int rate;
        std::size_t peak, delay;
        double echo;
    };
    const Case cases[] = {
        {48000, 4800, 3840, 0.5}, {48000, 10000, 6000, -0.3}, {44100, 4410, 3528, 0.4}, {96000, 9600, 8000, 0.6}};
    for (const Case &c : cases) {
        std::vector<double> before = impulseAt(262144, c.peak);
        before[c.peak - c.delay] = c.echo;
        std::vector<double> after = impulseAt(262144, c.peak);
        after[c.peak + c.delay] = c.echo;
        const QVector<double> early = Analysis::response(before, c.rate);
        const QVector<double> late = Analysis::response(after, c.rate);
        for (qsizetype i = 0; i < early.size(); ++i)
            ASSERT_NEAR(early[i], late[i], 1e-6)
                << c.rate << " " << c.delay << " at " << Analysis::displayFrequencies()[i];
    }
}

TEST(ResponseAnalysisTest, SmoothingAveragesTheBinsInTheBandOrTakesTheNearest)
{
    // 64-point transform at 64 Hz: bin k lies at k Hz, and power[k] = k + 1.
    std::vector<double> power(33);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = static_cast<double>(k + 1);
    struct Case {
        double frequency, meanPower;
    };
    const Case cases[] = {
        {30.0, 31.0},  // band 28.3 … 31.8 Hz: bins 29, 30, 31
        {4.3, 5.0},    // band 4.06 … 4.83 Hz holds no bin: the nearest is 4
        {5.5, 7.0},    // band 5.19 … 6.17 Hz: bin 6 alone
        {100.0, 33.0}, // above the last bin: the nearest is the last
    };
    QVector<double> frequencies;
    for (const Case &c : cases)
        frequencies << c.frequency;
    const QVector<double> db = Analysis::smoothedDecibels(power, 64, 64, frequencies);
    for (qsizetype i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR(db[i], 10 * std::log10(cases[i].meanPower), 1e-12) << cases[i].frequency;
}

TEST(ResponseAnalysisTest, FilterResponseTakesTheWholeFilterUnfaded)
{
    // A filter whose only taps lie near its end: a faded window would lose them.
    std::vector<double> g(50000, 0.0);
    g[49990] = 2.0;
    const QVector<double> db = Analysis::wholeResponse(g, 48000);
    for (const double value : db)
        ASSERT_NEAR(value, 20 * std::log10(2.0), 1e-9);
}

TEST(ResponseAnalysisTest, ConvolutionIsFullAndLinear)
{
    const std::vector<double> c = Analysis::convolve(std::vector<double>{1, 2, 3}, std::vector<double>{0, 1, 0.5});
    const std::vector<double> expected{0, 1, 2.5, 4, 1.5};
    ASSERT_EQ(c.size(), expected.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        EXPECT_NEAR(c[i], expected[i], 1e-12) << i;
    EXPECT_TRUE(Analysis::convolve(std::vector<double>{}, std::vector<double>{1.0}).empty());
}

TEST(ResponseAnalysisTest, WorkingArraysCarryNothingOverFromTheCallBefore)
{
    // A long call fills the arrays; a shorter one of the same transform length must see only zeros past its data.
    std::vector<double> noise(40000);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::sin(0.37 * static_cast<double>(i * i % 1013));
    const std::vector<double> signal(3000, 0.25);
    Convolver convolver(signal);
    ASSERT_EQ(convolver.with(noise).size(), 42999U);
    const std::span<const double> shortOne = convolver.with(std::vector<double>{0.0, 2.0});
    ASSERT_EQ(shortOne.size(), 3001U);
    EXPECT_NEAR(shortOne[0], 0.0, 1e-12);
    for (std::size_t i = 1; i < shortOne.size(); ++i)
        ASSERT_NEAR(shortOne[i], 0.5, 1e-12) << i;
    // A new fixed signal of the same transform length: its own spectrum, not the last one's.
    const std::vector<double> other(3000, -1.0);
    convolver.use(other);
    const std::span<const double> again = convolver.with(std::vector<double>{0.0, 2.0});
    ASSERT_EQ(again.size(), 3001U);
    for (std::size_t i = 1; i < again.size(); ++i)
        ASSERT_NEAR(again[i], -2.0, 1e-12) << i;

    // The same for a response: noise over the whole window, then a lone impulse with a shorter one.
    Analysis::response(noise, 48000);
    const QVector<double> db = Analysis::response(impulseAt(12000, 1000), 48000);
    for (qsizetype i = 0; i < db.size(); ++i)
        ASSERT_NEAR(db[i], 0.0, 1e-9) << Analysis::displayFrequencies()[i];
}

TEST(ResponseAnalysisTest, AKeptSpectrumGivesWhatAFreshTransformGivesForEverySignalAndLength)
{
    // Two filters kept under their keys, convolved with signals of two
    // lengths in turn (two transform lengths), against plain convolutions.
    const std::vector<double> first{1.0, -0.5, 0.25};
    const std::vector<double> second{0.0, 2.0};
    const std::vector<double> shortSignal{0.5, 1.0, 0.0, -1.0};
    std::vector<double> longSignal(70000);
    for (std::size_t i = 0; i < longSignal.size(); ++i)
        longSignal[i] = std::sin(0.11 * static_cast<double>(i % 977));
    Convolver convolver(shortSignal);
    struct Case {
        const std::vector<double> *signal;
        const std::vector<double> *filter;
        std::size_t key;
    };
    const Case cases[] = {{&shortSignal, &first, 0}, {&shortSignal, &second, 1}, {&longSignal, &first, 0},
                          {&longSignal, &second, 1}, {&shortSignal, &first, 0},  {&longSignal, &second, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.signal->size() << " key " << c.key);
        convolver.use(*c.signal);
        const std::span<const double> kept = convolver.withKept(*c.filter, c.key);
        const std::vector<double> expected = Analysis::convolve(*c.signal, *c.filter);
        ASSERT_EQ(kept.size(), expected.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_NEAR(kept[i], expected[i], 1e-9) << i;
    }
}

TEST(ResponseAnalysisTest, TargetIsInterpolatedOverLogFrequencyAndHeldBeyondItsEnds)
{
    FrequencyAmplitudePoints bk;
    for (const auto &[f, a] :
         std::vector<std::pair<double, double>>{{0, -30}, {10, -10}, {20, 0}, {400, 0}, {12800, -5}, {20000, -6}})
        bk.addFrequencyAmplitudePoint(f, a);
    struct Case {
        double frequency, db;
    };
    const Case cases[] = {
        {5.0, -10.0},                   // below the lowest point above 0 Hz
        {std::sqrt(10.0 * 20.0), -5.0}, // halfway between 10 and 20 Hz in log f
        {200.0, 0.0},
        {std::sqrt(400.0 * 12800.0), -2.5},
        {20000.0, -6.0},
        {30000.0, -6.0},
    };
    QVector<double> frequencies;
    for (const Case &c : cases)
        frequencies << c.frequency;
    const QVector<double> db = Analysis::targetDecibels(bk, frequencies);
    for (qsizetype i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR(db[i], cases[i].db, 1e-9) << cases[i].frequency;

    EXPECT_EQ(Analysis::targetDecibels(FrequencyAmplitudePoints(), {100.0}), QVector<double>{0.0});
}

TEST(ResponseAnalysisTest, DeviationIsTheSpreadAboutItsMeanFrom30HzTo16kHz)
{
    const QVector<double> &f = Analysis::displayFrequencies();
    QVector<double> target(f.size()), response(f.size());
    int inBand = 0;
    for (qsizetype i = 0; i < f.size(); ++i) {
        target[i] = -0.001 * static_cast<double>(i);
        if (f[i] < 30.0 || f[i] > 16000.0) {
            response[i] = target[i] + 100.0; // outside the band: must not count
            continue;
        }
        // ±1 dB about an offset of 7 dB, alternating.
        response[i] = target[i] + 7.0 + (inBand++ % 2 == 0 ? 1.0 : -1.0);
    }
    ASSERT_EQ(inBand % 2, 0);
    const Analysis::Deviation d = Analysis::deviation(response, target);
    EXPECT_NEAR(d.standardDeviation, 1.0, 1e-12);
    EXPECT_NEAR(d.maximum, 1.0, 1e-12);

    // A spike of 10 dB at one frequency: the mean moves by 10/n.
    QVector<double> spiked = target;
    spiked[200] += 10.0;
    const double n = inBand, mean = 10.0 / n;
    const Analysis::Deviation s = Analysis::deviation(spiked, target);
    EXPECT_NEAR(s.maximum, 10.0 - mean, 1e-12);
    EXPECT_NEAR(s.standardDeviation, std::sqrt(((10 - mean) * (10 - mean) + (n - 1) * mean * mean) / n), 1e-12);
}

TEST(ResponseAnalysisTest, FilterThatExactlyInvertsARoomLeavesNoDeviation)
{
    const int rate = 48000;
    std::vector<double> inverse;
    const std::vector<double> room = resonantRoom(rate, 4800, 131072, inverse);
    // Half the level and 100 samples of latency: neither counts as a deviation.
    std::vector<double> filter(100, 0.0);
    for (const double tap : inverse)
        filter.push_back(0.5 * tap);
    const QVector<double> flat(Analysis::displayFrequencies().size(), 0.0);

    const Analysis::Deviation measured = Analysis::deviation(Analysis::response(room, rate), flat);
    EXPECT_GT(measured.maximum, 10.0); // the room is far from flat
    const QVector<double> corrected = Analysis::response(Analysis::convolve(room, filter), rate);
    const Analysis::Deviation d = Analysis::deviation(corrected, flat);
    EXPECT_LT(d.standardDeviation, 0.1);
    EXPECT_LT(d.maximum, 0.1);
    EXPECT_NEAR(corrected[240], 20 * std::log10(0.5), 0.1);
}

TEST(ResponseAnalysisTest, ImpulsePointsSpanFromBeforeToAfterThePeakInMilliseconds)
{
    std::vector<double> h(100, 0.0);
    h[10] = -1.0;
    h[11] = 0.5;
    // At 1000 Hz a sample is a millisecond: 5 before the peak, up to 50 after but clipped at the end.
    const QVector<QPointF> points = Analysis::impulsePoints(h, 1000, 5.0, 50.0);
    ASSERT_EQ(points.size(), 56);
    EXPECT_EQ(points.front(), QPointF(-5.0, 0.0));
    EXPECT_EQ(points[5], QPointF(0.0, -1.0));
    EXPECT_EQ(points[6], QPointF(1.0, 0.5));
    EXPECT_EQ(points.back(), QPointF(50.0, 0.0));
    EXPECT_EQ(Analysis::impulsePoints(h, 1000, 5.0, 200.0).size(), 95); // clipped to the end of h
}

} // namespace
