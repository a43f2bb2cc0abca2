/*
 * Simulates what a microphone records when the measurement stream is played in a room, with clock
 * drift, host delay, lost or added frames and noise. The capture evaluates sweep and chirps at
 * fractional frame times, convolves them with the room paths, then applies the slip and last the
 * noise. The other functions prepare room responses to serve as such paths, or find the peak of a
 * response to a fraction of a sample.
 */
#include "SimulatedCapture.h"

#include "Biquad.h"

#include "SyntheticRoom.h"
#include "dsp/MeasurementLayout.h"
#include "dsp/SweepDeconvolver.h"
#include "dsp/TimingReference.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

// Linear convolution by FFT, cut to the first length samples. Both inputs are zero-padded to a
// size that holds the whole result, so its tail can't wrap round onto the start. The length must
// not exceed that padded size.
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
        // FFTW_ESTIMATE leaves the arrays alone while planning. A measuring flag would overwrite
        // the input, which is already filled here.
        fftw_plan p = fftw_plan_dft_r2c_1d(ni, in.data(), reinterpret_cast<fftw_complex *>(out.data()), FFTW_ESTIMATE);
        fftw_execute(p);
        fftw_destroy_plan(p);
    };
    plan(x, X);
    plan(y, Y);
    // FFTW doesn't normalise, so forward and back together scale by n; the division takes that
    // out.
    for (std::size_t k = 0; k < bins; ++k)
        X[k] *= Y[k] / static_cast<double>(n);
    fftw_plan back = fftw_plan_dft_c2r_1d(ni, reinterpret_cast<fftw_complex *>(X.data()), x.data(), FFTW_ESTIMATE);
    fftw_execute(back);
    fftw_destroy_plan(back);
    return std::vector<float>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(length));
}

// Value of the sweep at a sample position that may be fractional, and zero outside it, so callers
// can add shifted sweeps without range checks. The harmonic multiplies the phase, not the level.
double ContinuousSweep::at(double n, int harmonic) const
{
    const double length = static_cast<double>(sampled.samples().size());
    if (n < 0.0 || n > length - 1.0)
        return 0.0;
    const double logRatio = std::log(sampled.endHz() / sampled.startHz());
    // Chosen so that the slope of the phase k * (exp(t / seconds * logRatio) - 1) is 2 pi startHz
    // at t = 0 and 2 pi endHz at t = seconds.
    const double k = 2.0 * std::numbers::pi * sampled.startHz() * seconds / logRatio;
    // Raised cosine: 0 at i = 0, 0.5 halfway, 1 at i = m. A fade length of zero fails the tests
    // below, so it never divides by zero.
    const auto ramp = [](double i, double m) { return 0.5 - 0.5 * std::cos(std::numbers::pi * i / m); };
    const auto fadeIn = static_cast<double>(sampled.fadeInLength());
    const auto fadeOut = static_cast<double>(sampled.fadeOutLength());
    double gain = sampled.level();
    if (n < fadeIn)
        gain *= ramp(n, fadeIn);
    if (length - 1.0 - n < fadeOut)
        gain *= ramp(length - 1.0 - n, fadeOut);
    return gain * std::sin(harmonic * k * std::expm1(n / sampled.rate() / seconds * logRatio));
}

namespace {

// Leading zeros in the path act as the delay. The result keeps the length of what was played, so
// later decay is cut off.
std::vector<float> through(const std::vector<float> &played, const std::vector<float> &path, std::size_t delay)
{
    std::vector<float> system(delay, 0.0f);
    system.insert(system.end(), path.begin(), path.end());
    return convolve(played, system, played.size());
}

} // namespace

std::vector<float> SimulatedCapture::capture() const
{
    const ContinuousSweep sweep{ExponentialSweep(rate, startHz, endHz, seconds), seconds};
    const TimingReference reference(rate);
    const ContinuousSweep chirp{reference.chirp(), MeasurementLayout::referenceSeconds};
    const MeasurementLayout layout(rate, sweep.sampled.samples().size(), withReference);
    const bool ownReference = withReference && !referenceOnMeasuredChannel;
    // Recorded frame m holds played time m / ratio: at 100 ppm, recorded frame 1000100 falls on
    // played frame 1000000.
    const double ratio = 1.0 + ppm * 1e-6;
    // The room and the host's delay are applied on the recording clock
    // below; the stream is taken that much earlier, so the direct sound
    // arrives as long after its playing as on one clock (in seconds, the
    // same in either clock's frames to within the drift over the room's
    // own decay).
    std::size_t onset = 0;
    for (std::size_t k = 0; k < measuredPath.size(); ++k)
        if (std::fabs(measuredPath[k]) > std::fabs(measuredPath[onset]))
            onset = k;
    // With D = hostDelay + onset, this makes played frame s arrive at (s + D) * ratio. At 100 ppm
    // and D = 10000 the lead is about -1 frame; without drift it is zero.
    const double lead = static_cast<double>(hostDelay + onset) * (1.0 / ratio - 1.0);
    std::vector<float> measured(layout.totalFrames()), ownChannel(ownReference ? layout.totalFrames() : 0);
    for (std::size_t m = 0; m < measured.size(); ++m) {
        const double t = static_cast<double>(m) / ratio + lead;
        const double r = withReference ? chirp.at(t - static_cast<double>(layout.referenceStart())) : 0.0;
        // The reference joins this channel only if it has none of its own; otherwise it goes
        // through referencePath and is added after both convolutions.
        measured[m] =
            static_cast<float>(sweep.at(t - static_cast<double>(layout.sweepStart())) +
                               chirp.at(t - static_cast<double>(layout.startMarkerStart())) +
                               chirp.at(t - static_cast<double>(layout.endMarkerStart())) + (ownReference ? 0.0 : r));
        if (ownReference)
            ownChannel[m] = static_cast<float>(r);
    }
    auto heard = through(measured, measuredPath, hostDelay);
    if (ownReference) {
        const auto other = through(ownChannel, referencePath, hostDelay);
        for (std::size_t m = 0; m < heard.size(); ++m)
            heard[m] += other[m];
    }
    if (slipFrames != 0) {
        // A slipAtFrame of zero or more is a frame of the capture itself. Otherwise slipAt is a
        // fraction of the sweep as it arrives: 0.5 of 48000 frames is 24000 after its delayed
        // start. The position, and any frames erased from it, must lie inside the capture.
        const auto at =
            heard.begin() + (slipAtFrame >= 0
                                 ? static_cast<std::ptrdiff_t>(slipAtFrame)
                                 : static_cast<std::ptrdiff_t>(
                                       layout.sweepStart() + hostDelay +
                                       static_cast<std::size_t>(slipAt * static_cast<double>(layout.sweepLength()))));
        const std::size_t length = heard.size();
        if (slipFrames > 0)
            heard.erase(at, at + slipFrames);
        else
            heard.insert(at, static_cast<std::size_t>(-slipFrames), 0.0f);
        // Erased frames are made up with silence at the end, and inserted ones push the same
        // number off it, so the length stays as planned.
        heard.resize(length, 0.0f);
    }
    // An infinite level, such as minus infinity, means no noise. At -20 dBFS the RMS is 0.1 and
    // the peak about 0.173.
    if (std::isfinite(noiseDbfs)) {
        // Uniform noise of this RMS: its peak is sqrt(3) times that.
        const double amplitude = std::pow(10.0, noiseDbfs / 20.0) * std::sqrt(3.0);
        // The engine's raw output is the same on every platform; a
        // distribution's need not be.
        std::mt19937_64 engine(0x5EED);
        // The shift keeps 53 bits, which a double holds exactly; scaling by 2^-52 and subtracting
        // 1 gives values from -1 up to but not including 1. The fixed seed repeats the same noise
        // on every call.
        for (float &v : heard)
            v += static_cast<float>(amplitude * (static_cast<double>(engine() >> 11) * 0x1p-52 - 1.0));
    }
    return heard;
}

std::vector<float> SimulatedRoom::left(int rate, std::size_t length)
{
    return SyntheticRoom::impulseResponse(SyntheticRoom::Channel::Left, rate, length);
}

// Adds a scaled, delayed copy of the first 4 ms from the direct sound on, 192 samples at 48 kHz.
// The delay is in samples and may be fractional. The room must be long enough to hold that
// stretch.
std::vector<float> SimulatedRoom::withReflection(std::vector<float> room, int rate, double delay, double gain)
{
    const std::size_t direct = SyntheticRoom::directSoundSample(rate);
    const auto copy = static_cast<std::size_t>(0.004 * rate);
    // Reads come from this untouched copy; otherwise a short delay would pick up reflection
    // already added and echo it again.
    const std::vector<float> original = room;
    for (std::size_t n = direct; n < room.size(); ++n) {
        // The copy at n - delay, band-limited: a Hann-windowed sinc over 64
        // samples either side.
        const double t = static_cast<double>(n) - delay;
        double v = 0.0;
        for (auto k = static_cast<std::ptrdiff_t>(std::floor(t)) - 63; k <= static_cast<std::ptrdiff_t>(t) + 64; ++k) {
            if (k < static_cast<std::ptrdiff_t>(direct) || k >= static_cast<std::ptrdiff_t>(direct + copy))
                continue;
            const double x = t - static_cast<double>(k);
            if (std::fabs(x) >= 64.0)
                continue;
            const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * x / 64.0);
            const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            v += original[static_cast<std::size_t>(k)] * sinc * w;
        }
        room[n] += static_cast<float>(gain * v);
        // From here on the kernel lies wholly past the copied stretch, so later samples would gain
        // nothing.
        if (t > static_cast<double>(direct + copy) + 64.0)
            break;
    }
    return room;
}

// The gain of each section at hz equals its Q, and 0.541 * 1.307 is 0.707, so the pair is 3 dB
// down there. The second section runs on the output of the first. The corner must lie below half
// the rate, where the tangent grows without bound.
std::vector<float> SimulatedRoom::throughHighPass(const std::vector<float> &room, int rate, double hz)
{
    // Two biquads (Q 0.541 and 1.307) by the bilinear transform, prewarped.
    std::vector<double> x(room.begin(), room.end());
    const double k = std::tan(std::numbers::pi * hz / rate);
    for (const double q : {0.54119610, 1.30656296}) {
        const double norm = 1.0 / (1.0 + k / q + k * k);
        Biquad{norm, -2.0 * norm, norm, 2.0 * (k * k - 1.0) * norm, (1.0 - k / q + k * k) * norm}.run(x);
    }
    return std::vector<float>(x.begin(), x.end());
}

std::vector<float> SimulatedRoom::delayed(const std::vector<float> &room, std::size_t samples)
{
    std::vector<float> out(samples, 0.0f);
    // Drops as many samples at the end as were put in front: five delayed by two give two zeros
    // and the first three. The minimum keeps the end iterator valid when the delay exceeds the
    // room; the result is then all zeros and as long as the delay.
    out.insert(out.end(), room.begin(), room.end() - static_cast<std::ptrdiff_t>(std::min(samples, room.size())));
    return out;
}

// Position of the largest absolute value, in fractional samples. It starts from the largest
// sample, interpolates on a grid of 1/64 sample up to one sample either side, then refines with a
// parabola. An empty or all-zero response gives 0.
double peakBetweenSamples(const std::vector<float> &ir)
{
    std::size_t at = 0;
    for (std::size_t k = 0; k < ir.size(); ++k)
        if (std::fabs(ir[k]) > std::fabs(ir[at]))
            at = k;
    constexpr int half = 256;
    const auto value = [&](double t) {
        double v = 0.0;
        for (int j = -half; j <= half; ++j) {
            const auto k = static_cast<std::ptrdiff_t>(at) + j;
            if (k < 0 || k >= static_cast<std::ptrdiff_t>(ir.size()))
                continue;
            const double x = t - static_cast<double>(k);
            const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * x / (half + 1));
            const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            v += ir[static_cast<std::size_t>(k)] * sinc * w;
        }
        return std::fabs(v);
    };
    int best = 0;
    double bestValue = 0.0;
    for (int step = -64; step <= 64; ++step) {
        const double v = value(static_cast<double>(at) + step / 64.0);
        if (v > bestValue) {
            bestValue = v;
            best = step;
        }
    }
    const double l = value(static_cast<double>(at) + (best - 1) / 64.0);
    const double r = value(static_cast<double>(at) + (best + 1) / 64.0);
    // Vertex of the parabola through the best grid point and its neighbours, in grid steps: 0.8,
    // 1.0 and 0.9 give a curve of -0.3 and an offset of 1/6 towards the larger neighbour. Without
    // a downward curve there is no vertex to use, so the grid point stands.
    const double curve = l - 2.0 * bestValue + r;
    const double offset = curve < 0.0 ? 0.5 * (l - r) / curve : 0.0;
    return static_cast<double>(at) + (best + offset) / 64.0;
}
