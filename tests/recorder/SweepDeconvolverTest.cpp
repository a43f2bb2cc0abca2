#include "dsp/SweepDeconvolver.h"
#include "SyntheticRoom.h"
#include "dsp/ExponentialSweep.h"
#include "dsp/MeasurementLayout.h"
#include "dsp/PinkNoise.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

// Linear convolution of a and b, cut to `length`, through FFTW in double.
std::vector<float> convolve(const std::vector<float> &a, const std::vector<float> &b, std::size_t length)
{
    const std::size_t n = SweepDeconvolver::fastSize(a.size() + b.size());
    const std::size_t bins = n / 2 + 1;
    std::vector<double> x(n, 0.0), y(n, 0.0);
    std::copy(a.begin(), a.end(), x.begin());
    std::copy(b.begin(), b.end(), y.begin());
    std::vector<std::complex<double>> X(bins), Y(bins);
    const int ni = static_cast<int>(n);
    auto plan = [&](std::vector<double> &in, std::vector<std::complex<double>> &out) {
        fftw_plan p = fftw_plan_dft_r2c_1d(ni, in.data(), reinterpret_cast<fftw_complex *>(out.data()), FFTW_ESTIMATE);
        fftw_execute(p);
        fftw_destroy_plan(p);
    };
    plan(x, X);
    plan(y, Y);
    for (std::size_t k = 0; k < bins; ++k)
        X[k] *= Y[k] / static_cast<double>(n);
    fftw_plan back = fftw_plan_dft_c2r_1d(ni, reinterpret_cast<fftw_complex *>(X.data()), x.data(), FFTW_ESTIMATE);
    fftw_execute(back);
    fftw_destroy_plan(back);
    return std::vector<float>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(length));
}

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
