#include "dsp/SweepDeconvolver.h"
#include "SimulatedCapture.h"
#include "SyntheticRoom.h"
#include "dsp/ClockDrift.h"
#include "dsp/ExponentialSweep.h"
#include "dsp/ImpulseExtraction.h"
#include "dsp/MeasurementLayout.h"
#include "dsp/PinkNoise.h"
#include "dsp/TimingReference.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Energy of v's spectrum between lowHz and highHz.
double bandEnergy(const std::vector<double> &v, int rate, double lowHz, double highHz)
{
    const std::size_t n = v.size();
    std::vector<double> x(v);
    std::vector<std::complex<double>> X(n / 2 + 1);
    fftw_plan p =
        fftw_plan_dft_r2c_1d(static_cast<int>(n), x.data(), reinterpret_cast<fftw_complex *>(X.data()), FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    double sum = 0.0;
    for (std::size_t k = 0; k < X.size(); ++k) {
        const double f = static_cast<double>(k) * rate / static_cast<double>(n);
        if (f >= lowHz && f <= highHz)
            sum += std::norm(X[k]);
    }
    return sum;
}

struct RoomCase {
    const char *name;
    int rate;
    double startHz;
    double endHz;
    double seconds;
    std::size_t delay; // samples between the sweep leaving and the room's response starting
    SyntheticRoom::Channel channel;
};

class ThroughTheRoom : public ::testing::TestWithParam<RoomCase> {};

// Plays the sweep as the recorder lays it out through the synthetic room and
// a fixed delay, and checks that the impulse file gives back that room.
TEST_P(ThroughTheRoom, DeconvolutionGivesBackTheRoomAtItsDelay)
{
    const auto c = GetParam();
    const ExponentialSweep sweep(c.rate, c.startHz, c.endHz, c.seconds);
    const MeasurementLayout layout(c.rate, sweep.samples().size());
    const std::size_t roomLength = layout.impulseLength() - layout.preRoll() - c.delay;
    const auto room = SyntheticRoom::impulseResponse(c.channel, c.rate, roomLength);

    std::vector<float> played(layout.totalFrames(), 0.0f);
    std::copy(sweep.samples().begin(), sweep.samples().end(),
              played.begin() + static_cast<std::ptrdiff_t>(layout.sweepStart()));
    std::vector<float> system(c.delay, 0.0f);
    system.insert(system.end(), room.begin(), room.end());
    const auto recorded = convolve(played, system, played.size());

    SweepDeconvolver deconvolver(sweep, recorded.size());
    const auto got =
        deconvolver.impulseResponse(recorded, layout.sweepStart(), layout.preRoll(), layout.impulseLength());
    ASSERT_EQ(got.size(), layout.impulseLength());

    std::vector<double> expected(got.size(), 0.0), error(got.size());
    for (std::size_t k = 0; k < room.size(); ++k)
        expected[layout.preRoll() + c.delay + k] = room[k];
    for (std::size_t k = 0; k < got.size(); ++k)
        error[k] = got[k] - expected[k];

    // Only the sweep's band is measured; what the room does outside it is not.
    const double reference = bandEnergy(expected, c.rate, c.startHz, c.endHz);
    const double wrong = bandEnergy(error, c.rate, c.startHz, c.endHz);
    EXPECT_LT(10.0 * std::log10(wrong / reference), -60.0);

    const auto peakOf = [](const auto &v) {
        return static_cast<std::size_t>(
            std::max_element(v.begin(), v.end(), [](auto a, auto b) { return std::fabs(a) < std::fabs(b); }) -
            v.begin());
    };
    EXPECT_EQ(peakOf(got), layout.preRoll() + c.delay + peakOf(room));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ThroughTheRoom,
    ::testing::Values(RoomCase{"Left48000", 48000, 20.0, 21000.0, 4.0, 1234, SyntheticRoom::Channel::Left},
                      RoomCase{"Right44100FullBand", 44100, 1.0, 22050.0, 3.0, 0, SyntheticRoom::Channel::Right},
                      RoomCase{"Left96000", 96000, 20.0, 21000.0, 2.0, 777, SyntheticRoom::Channel::Left}),
    [](const auto &info) { return std::string(info.param.name); });

// Quillet's own measurement: 45 s from 20 Hz to 21 kHz, laid out with the
// clock markers, through the synthetic room, a loudspeaker with 2nd and 3rd
// harmonic distortion and a noise floor at -90 dBFS.
class QuilletsSweep : public ::testing::TestWithParam<int> {};

TEST_P(QuilletsSweep, GivesBackTheRoomWithTheDistortionOutsideTheFile)
{
    const int rate = GetParam();
    const ExponentialSweep sweep(rate, 20.0, 21000.0, 45.0);
    const TimingReference marker(rate);
    const MeasurementLayout layout(rate, sweep.samples().size());
    const std::size_t delay = 1234;
    const auto room = SyntheticRoom::impulseResponse(SyntheticRoom::Channel::Right, rate,
                                                     layout.impulseLength() - layout.preRoll() - delay);

    std::vector<float> played(layout.totalFrames(), 0.0f);
    std::copy(sweep.samples().begin(), sweep.samples().end(),
              played.begin() + static_cast<std::ptrdiff_t>(layout.sweepStart()));
    for (const std::size_t at : {layout.startMarkerStart(), layout.endMarkerStart()})
        std::copy(marker.chirp().samples().begin(), marker.chirp().samples().end(),
                  played.begin() + static_cast<std::ptrdiff_t>(at));
    // The driver's distortion: 2nd harmonic at -30 dB and 3rd at -40 dB, up
    // to where they pass half the rate (a loudspeaker's output is not sampled).
    const ContinuousSweep tone{sweep, 45.0};
    std::vector<float> driven(played);
    const double logRatio = std::log(21000.0 / 20.0);
    for (std::size_t k = 0; k < sweep.samples().size(); ++k) {
        const double n = static_cast<double>(k);
        const double hz = 20.0 * std::exp(n / rate / 45.0 * logRatio);
        const double second = 2.0 * hz < rate / 2.0 ? 0.0316 * tone.at(n, 2) : 0.0;
        const double third = 3.0 * hz < rate / 2.0 ? 0.01 * tone.at(n, 3) : 0.0;
        driven[layout.sweepStart() + k] += static_cast<float>(second + third);
    }
    std::vector<float> system(delay, 0.0f);
    system.insert(system.end(), room.begin(), room.end());
    auto clean = convolve(played, system, played.size());
    auto distorted = convolve(driven, system, played.size());
    std::mt19937 random(rate);
    std::normal_distribution<float> floor(0.0f, std::pow(10.0f, -90.0f / 20.0f));
    for (std::size_t k = 0; k < clean.size(); ++k) {
        const float noise = floor(random);
        clean[k] += noise;
        distorted[k] += noise;
    }

    SweepDeconvolver deconvolver(sweep, played.size());
    const auto got =
        deconvolver.impulseResponse(distorted, layout.sweepStart(), layout.preRoll(), layout.impulseLength());
    const auto linear =
        deconvolver.impulseResponse(clean, layout.sweepStart(), layout.preRoll(), layout.impulseLength());

    std::vector<double> expected(got.size(), 0.0), error(got.size()), leaked(got.size());
    for (std::size_t k = 0; k < room.size(); ++k)
        expected[layout.preRoll() + delay + k] = room[k];
    for (std::size_t k = 0; k < got.size(); ++k) {
        error[k] = got[k] - expected[k];
        leaked[k] = got[k] - linear[k];
    }
    const double reference = bandEnergy(expected, rate, 20.0, 21000.0);
    EXPECT_LT(10.0 * std::log10(bandEnergy(error, rate, 20.0, 21000.0) / reference), -60.0);
    // What the distortion adds to the file at all, in any band.
    EXPECT_LT(10.0 * std::log10(bandEnergy(leaked, rate, 0.0, rate / 2.0) / reference), -60.0);

    const auto peakOf = [](const auto &v) {
        return static_cast<std::size_t>(
            std::max_element(v.begin(), v.end(), [](auto a, auto b) { return std::fabs(a) < std::fabs(b); }) -
            v.begin());
    };
    EXPECT_EQ(peakOf(got), layout.preRoll() + delay + peakOf(room));

    // The harmonics are there, seconds before zero delay (the 2nd at
    // -T ln 2 / ln(f2/f1), about -4.5 s): the fixture does distort.
    const auto early = static_cast<std::size_t>(8 * rate);
    const auto before = deconvolver.impulseResponse(distorted, layout.sweepStart(), early, early - rate);
    const auto beforeLinear = deconvolver.impulseResponse(clean, layout.sweepStart(), early, early - rate);
    std::vector<double> products(before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        products[k] = before[k] - beforeLinear[k];
    EXPECT_GT(10.0 * std::log10(bandEnergy(products, rate, 20.0, 21000.0) / reference), -45.0);
}

INSTANTIATE_TEST_SUITE_P(EachRate, QuilletsSweep, ::testing::Values(44100, 48000, 88200, 96000),
                         [](const auto &info) { return std::to_string(info.param); });

// The file's scale is the system's own gain: a wire at half gain reads 0.5 in
// band, whatever level the sweep was played at, so two speakers compare.
TEST(Deconvolution, KeepsTheSystemsGainWhateverTheSweepLevel)
{
    const int rate = 48000;
    for (double level : {0.5, 0.05}) {
        const ExponentialSweep sweep(rate, 1.0, rate / 2.0, 2.0, level);
        const MeasurementLayout layout(rate, sweep.samples().size());
        std::vector<float> recorded(layout.totalFrames(), 0.0f);
        const std::size_t delay = 500;
        for (std::size_t k = 0; k < sweep.samples().size(); ++k)
            recorded[layout.sweepStart() + delay + k] = 0.5f * sweep.samples()[k];
        SweepDeconvolver deconvolver(sweep, recorded.size());
        const auto got =
            deconvolver.impulseResponse(recorded, layout.sweepStart(), layout.preRoll(), layout.impulseLength());
        EXPECT_NEAR(got[layout.preRoll() + delay], 0.5, 1e-3) << "level " << level;
        EXPECT_NEAR(got[layout.preRoll() + delay + 1], 0.0, 1e-3) << "level " << level;
    }
}

// Every measurement Quillet takes gets an even length with small factors
// only, close above the recording: an odd one costs FFTW twice as much.
TEST(Deconvolution, TransformLengthsAreEvenAndClose)
{
    for (const int rate : {44100, 48000, 88200, 96000})
        for (const double seconds : {10.0, 45.0})
            for (const bool withReference : {false, true}) {
                const ExponentialSweep sweep(rate, 20.0, 21000.0, seconds);
                const std::size_t n = MeasurementLayout(rate, sweep.samples().size(), withReference).totalFrames();
                const std::size_t m = SweepDeconvolver::fastSize(n);
                SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(seconds) + " s: " + std::to_string(n) +
                             " gives " + std::to_string(m));
                EXPECT_GE(m, n);
                EXPECT_LE(m, n + n / 10);
                EXPECT_EQ(m % 2, 0u);
                std::size_t r = m;
                for (std::size_t p : {2, 3, 5, 7})
                    while (r % p == 0)
                        r /= p;
                EXPECT_EQ(r, 1u);
            }
    // Just above 3^4 5^6 = 1265625, which is odd.
    EXPECT_EQ(SweepDeconvolver::fastSize(1265000) % 2, 0u);
}

TEST(Deconvolution, RefusesARecordingOfAnotherLength)
{
    const ExponentialSweep sweep(44100, 20.0, 20000.0, 1.0);
    SweepDeconvolver deconvolver(sweep, 60000);
    EXPECT_THROW(deconvolver.impulseResponse(std::vector<float>(50000), 0, 0, 1000), std::invalid_argument);
}

} // namespace

namespace {

// The level check's noise: the sweep's peak, nothing outside its band, the
// sweep's 3 dB per octave, and a loop without a seam.
TEST(PinkNoise, HasTheSweepsPeakBandAndSlope)
{
    const int rate = 48000;
    const std::size_t n = 1 << 16;
    const auto noise = PinkNoise::loop(rate, 20.0, 21000.0, 0.5, n);
    ASSERT_EQ(noise.size(), n);
    float peak = 0.0f;
    for (float v : noise)
        peak = std::max(peak, std::fabs(v));
    EXPECT_FLOAT_EQ(peak, 0.5f);
    EXPECT_EQ(noise, PinkNoise::loop(rate, 20.0, 21000.0, 0.5, n));

    // Twice around the loop: a click at the seam would spread energy outside
    // the band.
    std::vector<double> twice(noise.begin(), noise.end());
    twice.insert(twice.end(), noise.begin(), noise.end());
    const double all = bandEnergy(twice, rate, 0.0, rate / 2.0);
    EXPECT_LT(bandEnergy(twice, rate, 0.0, 19.0) / all, 1e-9);
    EXPECT_LT(bandEnergy(twice, rate, 21100.0, rate / 2.0) / all, 1e-9);
    const double lowOctave = bandEnergy(twice, rate, 500.0, 1000.0);
    const double highOctave = bandEnergy(twice, rate, 8000.0, 16000.0);
    EXPECT_NEAR(10.0 * std::log10(lowOctave / highOctave), 0.0, 1.0); // equal energy per octave
}

} // namespace

namespace {

struct DriftCase {
    double ppm;
    // Frames the host lost in the middle of the sweep without a word (made up
    // when negative); the recording keeps its length.
    int lostFrames = 0;
};

class ClockDriftTable : public ::testing::TestWithParam<DriftCase> {
protected:
    static constexpr int rate = 48000;
    static constexpr double seconds = 45.0;
    static constexpr std::size_t latency = 1234;

    // What the room gives back when the recording clock runs `ppm` fast: the
    // played stream (markers and sweep where the recorder puts them) sampled
    // at the recording clock's instants, then through the left room.
    static std::vector<float> recording(double ppm, const MeasurementLayout &layout)
    {
        const ContinuousSweep sweep{ExponentialSweep(rate, 20.0, 21000.0, seconds), seconds};
        const TimingReference reference(rate);
        const ContinuousSweep marker{reference.chirp(), MeasurementLayout::referenceSeconds};
        const double ratio = 1.0 + ppm * 1e-6;
        std::vector<float> played(layout.totalFrames());
        for (std::size_t m = 0; m < played.size(); ++m) {
            const double t = static_cast<double>(m) / ratio;
            played[m] = static_cast<float>(sweep.at(t - static_cast<double>(layout.sweepStart())) +
                                           marker.at(t - static_cast<double>(layout.startMarkerStart())) +
                                           marker.at(t - static_cast<double>(layout.endMarkerStart())));
        }
        std::vector<float> system(latency, 0.0f);
        const auto room = SyntheticRoom::impulseResponse(SyntheticRoom::Channel::Left, rate,
                                                         layout.impulseLength() - layout.preRoll() - latency);
        system.insert(system.end(), room.begin(), room.end());
        return convolve(played, system, played.size());
    }

    static void slip(std::vector<float> &recorded, int lostFrames, const MeasurementLayout &layout)
    {
        const auto at = recorded.begin() + static_cast<std::ptrdiff_t>(layout.sweepStart() + layout.sweepLength() / 2);
        const std::size_t length = recorded.size();
        if (lostFrames > 0) {
            recorded.erase(at, at + lostFrames);
            recorded.resize(length, 0.0f);
        } else if (lostFrames < 0) {
            recorded.insert(at, static_cast<std::size_t>(-lostFrames), 0.0f);
            recorded.resize(length);
        }
    }

    static std::vector<float> deconvolve(const std::vector<float> &recorded, const MeasurementLayout &layout)
    {
        SweepDeconvolver deconvolver(ExponentialSweep(rate, 20.0, 21000.0, seconds), recorded.size());
        return deconvolver.impulseResponse(recorded, layout.sweepStart(), layout.preRoll(), layout.impulseLength());
    }

    struct Shape {
        std::size_t at = 0;
        double peak = 0.0;     // between the samples too: a clock that ran fast
                               // leaves the true delay a fraction off the grid
        double nearPeak = 0.0; // energy within two samples of the peak
    };
    static Shape shapeOf(const std::vector<float> &ir)
    {
        Shape s;
        for (std::size_t k = 0; k < ir.size(); ++k)
            if (std::fabs(ir[k]) > std::fabs(ir[s.at]))
                s.at = k;
        for (std::size_t k = s.at - 2; k <= s.at + 2; ++k)
            s.nearPeak += static_cast<double>(ir[k]) * ir[k];
        // Hann-windowed sinc over 256 samples either side, at 1/64 sample steps.
        constexpr int half = 256;
        for (int step = -64; step <= 64; ++step) {
            const double t = static_cast<double>(s.at) + step / 64.0;
            double v = 0.0;
            for (int j = -half; j <= half; ++j) {
                const double x = t - static_cast<double>(static_cast<int>(s.at) + j);
                const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * x / (half + 1));
                const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
                v += ir[s.at + static_cast<std::size_t>(j + half) - half] * sinc * w;
            }
            s.peak = std::max(s.peak, std::fabs(v));
        }
        return s;
    }

    static const Shape &driftFree()
    {
        static const Shape shape = [] {
            const ExponentialSweep sweep(rate, 20.0, 21000.0, seconds);
            const MeasurementLayout layout(rate, sweep.samples().size());
            return shapeOf(deconvolve(recording(0.0, layout), layout));
        }();
        return shape;
    }
};

// Drift is measured from the recording alone, to within 1 ppm, and the
// corrected impulse is as sharp and as high as one taken on a single clock;
// left alone, the same drift visibly smears it.
TEST_P(ClockDriftTable, IsMeasuredAndCorrected)
{
    const double ppm = GetParam().ppm;
    const ExponentialSweep sweep(rate, 20.0, 21000.0, seconds);
    const MeasurementLayout layout(rate, sweep.samples().size());
    auto recorded = recording(ppm, layout);
    const int lost = GetParam().lostFrames;
    slip(recorded, lost, layout);

    SweepDeconvolver deconvolver(sweep, recorded.size());
    const auto outcome = ImpulseExtraction::run(layout, TimingReference(rate), deconvolver, recorded);
    if (lost != 0) {
        // A slip reads as the lost frames over the markers' distance; this
        // many at this rate lies beyond any two clocks and fails the run.
        const double distance = static_cast<double>(layout.endMarkerStart() - layout.startMarkerStart());
        ASSERT_TRUE(outcome.drift.measured) << outcome.drift.problem;
        EXPECT_NEAR(outcome.drift.ppm, ppm - lost / distance * 1e6, 1.0);
        EXPECT_EQ(outcome.problem, ImpulseExtraction::Problem::slipped) << outcome.drift.ppm << " ppm";
        std::printf("drift %+.1f ppm, %d frames lost: reads %+.1f ppm over %.0f frames\n", ppm, lost, outcome.drift.ppm,
                    distance);
        return;
    }
    ASSERT_EQ(outcome.problem, ImpulseExtraction::Problem::none);
    const auto &estimate = outcome.drift;
    ASSERT_TRUE(estimate.measured) << estimate.problem;
    EXPECT_NEAR(estimate.ppm, ppm, 1.0);
    EXPECT_EQ(outcome.resampled, std::fabs(estimate.ppm) > ClockDrift::correctionThreshold);

    const Shape smeared = shapeOf(deconvolve(recorded, layout));
    const Shape corrected = shapeOf(outcome.response);
    const Shape &free = driftFree();
    const double peakDb = 20.0 * std::log10(corrected.peak / free.peak);
    EXPECT_NEAR(peakDb, 0.0, 0.5);
    EXPECT_GE(corrected.nearPeak, 0.9 * free.nearPeak);
    if (std::fabs(ppm) >= 20.0) {
        EXPECT_LT(smeared.peak, free.peak * 0.9) << "the fixture shows no smear to correct";
    }
    std::printf("drift %+.1f ppm: estimated %+.3f ppm; true peak %+.3f dB against one clock (uncorrected %+.2f dB); "
                "energy within 2 samples %.1f %% of the one-clock figure (uncorrected %.1f %%)\n",
                ppm, estimate.ppm, peakDb, 20.0 * std::log10(smeared.peak / free.peak),
                100.0 * corrected.nearPeak / free.nearPeak, 100.0 * smeared.nearPeak / free.nearPeak);
}

INSTANTIATE_TEST_SUITE_P(At48000, ClockDriftTable,
                         ::testing::Values(DriftCase{5.0}, DriftCase{20.0}, DriftCase{-20.0}, DriftCase{100.0},
                                           // One lost or made-up buffer of 1024 frames, 436 ppm over
                                           // this layout, on its own and beside a real drift.
                                           DriftCase{0.0, 1024}, DriftCase{0.0, -1024}, DriftCase{20.0, 1024},
                                           DriftCase{-20.0, -2048}),
                         [](const auto &info) {
                             const double ppm = info.param.ppm;
                             const int lost = info.param.lostFrames;
                             return (ppm < 0 ? "Minus" : "Plus") + std::to_string(static_cast<int>(std::fabs(ppm))) +
                                    "ppm" +
                                    (lost == 0  ? std::string()
                                     : lost > 0 ? "Lost" + std::to_string(lost) + "Frames"
                                                : "MadeUp" + std::to_string(-lost) + "Frames");
                         });

// One clock: no drift is claimed, so nothing is resampled.
TEST(ClockDrift, OneClockReadsAsNoDrift)
{
    const int rate = 44100;
    const ExponentialSweep sweep(rate, 20.0, 20000.0, 3.0);
    const MeasurementLayout layout(rate, sweep.samples().size());
    const TimingReference reference(rate);
    std::vector<float> recorded(layout.totalFrames(), 0.0f);
    for (const std::size_t at : {layout.startMarkerStart(), layout.endMarkerStart()})
        for (std::size_t k = 0; k < reference.chirp().samples().size(); ++k)
            recorded[at + 777 + k] = 0.3f * reference.chirp().samples()[k];
    const auto estimate = ClockDrift::estimate(reference, recorded, layout.startMarkerStart(), layout.endMarkerStart(),
                                               layout.markerWindow());
    ASSERT_TRUE(estimate.measured);
    EXPECT_NEAR(estimate.ppm, 0.0, 0.05);
    EXPECT_LT(std::fabs(estimate.ppm), ClockDrift::correctionThreshold);

    // A marker lost after the sweep (a speaker that went quiet) gives no
    // estimate rather than a wild one.
    std::fill(recorded.begin() + static_cast<std::ptrdiff_t>(layout.endMarkerStart()), recorded.end(), 0.0f);
    const auto lost = ClockDrift::estimate(reference, recorded, layout.startMarkerStart(), layout.endMarkerStart(),
                                           layout.markerWindow());
    EXPECT_FALSE(lost.measured);
    EXPECT_NE(lost.problem.find("after the sweep"), std::string::npos) << lost.problem;
}

// The resampler moves a band-limited tone by exactly the drift: at 100 ppm
// a 15 kHz tone comes out as the tone the playback clock would have taken.
TEST(ClockDrift, ResamplingIsBandLimitedInterpolation)
{
    const int rate = 48000;
    const double ppm = 100.0;
    const std::size_t n = 20000, anchor = 5000;
    const double hz = 15000.0;
    std::vector<float> recorded(n);
    for (std::size_t m = 0; m < n; ++m)
        recorded[m] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(m) / rate));
    const auto out = ClockDrift::resample(recorded, ppm, anchor);
    ASSERT_EQ(out.size(), n);
    double worst = 0.0;
    for (std::size_t m = 100; m + 100 < n; ++m) {
        const double pos = static_cast<double>(anchor) + (static_cast<double>(m) - anchor) * (1.0 + ppm * 1e-6);
        const double expected = 0.5 * std::sin(2.0 * std::numbers::pi * hz * pos / rate);
        worst = std::max(worst, std::fabs(out[m] - expected));
    }
    EXPECT_LT(worst, 1e-4);
}

// The resampler's own error, against the tone the playback clock would have
// taken, stays below -60 dB of the tone up to 20 kHz at 44100, at the
// largest drifts and at the smallest that are corrected.
TEST(ClockDrift, ResamplingErrorStaysBelowSixtyDecibelsUpTo20kHzAt44100)
{
    const int rate = 44100;
    const std::size_t n = 30000, anchor = 1000;
    double worstDb = -HUGE_VAL;
    for (const double ppm : {-100.0, 0.3, 250.0})
        for (const double hz : {100.0, 5000.0, 15000.0, 18000.0, 20000.0}) {
            std::vector<float> recorded(n);
            for (std::size_t m = 0; m < n; ++m)
                recorded[m] =
                    static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(m) / rate));
            const auto out = ClockDrift::resample(recorded, ppm, anchor);
            double error = 0.0, power = 0.0;
            for (std::size_t m = 200; m + 200 < n; ++m) {
                const double pos = static_cast<double>(anchor) + (static_cast<double>(m) - anchor) * (1.0 + ppm * 1e-6);
                const double expected = 0.5 * std::sin(2.0 * std::numbers::pi * hz * pos / rate);
                error += (out[m] - expected) * (out[m] - expected);
                power += expected * expected;
            }
            const double db = 10.0 * std::log10(error / power);
            worstDb = std::max(worstDb, db);
            EXPECT_LT(db, -60.0) << hz << " Hz at " << ppm << " ppm";
        }
    std::printf("resampler error up to 20 kHz at 44100: at most %.1f dB of the tone\n", worstDb);
}

} // namespace

namespace {

// The host's delay between playing and recording jumps from run to run on a
// busy machine (17088 and 24994 samples were seen). With the left speaker as
// timing reference each run's time zero is the reference's arrival in that
// run, so both speakers' files keep the rooms' own delays and the right one
// stays its known few samples behind the left; without it the jump lands in
// the files.
TEST(TimingReference, AJumpOfTheHostsDelayLeavesBothFilesInPlace)
{
    const int rate = 48000;
    const ExponentialSweep sweep(rate, 20.0, 21000.0, 3.0);
    const TimingReference reference(rate);
    const auto peakOf = [](const std::vector<float> &v) {
        return static_cast<std::size_t>(
            std::max_element(v.begin(), v.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
            v.begin());
    };
    // One run: the reference on the left speaker, the sweep and the markers on
    // the measured one, each through its own room, all `latency` late unless
    // the reference's own path says otherwise.
    const auto extract = [&](SyntheticRoom::Channel measured, std::size_t latency, bool withReference,
                             std::size_t referenceLatency) {
        const MeasurementLayout layout(rate, sweep.samples().size(), withReference);
        std::vector<float> referencePart(layout.totalFrames(), 0.0f), measuredPart(layout.totalFrames(), 0.0f);
        if (withReference)
            std::copy(reference.chirp().samples().begin(), reference.chirp().samples().end(),
                      referencePart.begin() + static_cast<std::ptrdiff_t>(layout.referenceStart()));
        for (const std::size_t at : {layout.startMarkerStart(), layout.endMarkerStart()})
            std::copy(reference.chirp().samples().begin(), reference.chirp().samples().end(),
                      measuredPart.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy(sweep.samples().begin(), sweep.samples().end(),
                  measuredPart.begin() + static_cast<std::ptrdiff_t>(layout.sweepStart()));
        const auto path = [&](SyntheticRoom::Channel channel, std::size_t late) {
            std::vector<float> system(late, 0.0f);
            const auto room = SyntheticRoom::impulseResponse(channel, rate, 16384);
            system.insert(system.end(), room.begin(), room.end());
            return system;
        };
        auto recorded = convolve(measuredPart, path(measured, latency), measuredPart.size());
        const auto heard =
            convolve(referencePart, path(SyntheticRoom::Channel::Left, referenceLatency), referencePart.size());
        for (std::size_t k = 0; k < recorded.size(); ++k)
            recorded[k] += heard[k];
        SweepDeconvolver deconvolver(sweep, recorded.size());
        return ImpulseExtraction::run(layout, reference, deconvolver, recorded);
    };
    const auto measure = [&](SyntheticRoom::Channel measured, std::size_t latency, bool withReference) {
        const auto outcome = extract(measured, latency, withReference, latency);
        EXPECT_EQ(outcome.problem, ImpulseExtraction::Problem::none);
        return peakOf(outcome.response);
    };
    const std::size_t rightBehind = SyntheticRoom::rightDelaySamples(rate);
    const std::size_t calm = 17088, busy = 24994;
    const std::size_t left = measure(SyntheticRoom::Channel::Left, calm, true);
    EXPECT_EQ(measure(SyntheticRoom::Channel::Left, busy, true), left);
    EXPECT_EQ(measure(SyntheticRoom::Channel::Right, calm, true), left + rightBehind);
    EXPECT_EQ(measure(SyntheticRoom::Channel::Right, busy, true), left + rightBehind);
    // The jump in full without a reference: what the reference is for.
    EXPECT_EQ(measure(SyntheticRoom::Channel::Left, busy, false) - measure(SyntheticRoom::Channel::Left, calm, false),
              busy - calm);

    // The delay jumping inside one run, after the reference and before the
    // sweep (seen under load: the reference 12288 late, the sweep 22437 more)
    // fails the run instead of timing the sweep from the wrong place.
    for (const SyntheticRoom::Channel channel : {SyntheticRoom::Channel::Left, SyntheticRoom::Channel::Right}) {
        const auto moved = extract(channel, busy, true, calm);
        EXPECT_EQ(moved.problem, ImpulseExtraction::Problem::referenceMoved);
        const std::size_t room = channel == SyntheticRoom::Channel::Left ? 0 : rightBehind;
        EXPECT_EQ(moved.markerAfterReference, static_cast<long long>(busy - calm + room));
        EXPECT_TRUE(moved.response.empty());
    }
}

} // namespace
