#include "SweepDeconvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

struct SweepDeconvolver::Transforms {
    std::size_t n = 0;
    std::size_t recordingLength = 0;
    double startHz = 0.0;
    double endHz = 0.0;
    double *time = nullptr;
    fftw_complex *spectrum = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    std::vector<std::complex<double>> inverse;

    ~Transforms()
    {
        if (forward)
            fftw_destroy_plan(forward);
        if (backward)
            fftw_destroy_plan(backward);
        fftw_free(time);
        fftw_free(spectrum);
    }
};

namespace {

// 0 inside [startHz, endHz], rising smoothly to 1 half an octave beyond.
double outOfBand(double f, double startHz, double endHz)
{
    constexpr double transitionOctaves = 0.5;
    double octaves = 0.0;
    if (f <= 0.0)
        return 1.0;
    if (f < startHz)
        octaves = std::log2(startHz / f);
    else if (f > endHz)
        octaves = std::log2(f / endHz);
    const double x = std::min(octaves / transitionOctaves, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

} // namespace

SweepDeconvolver::SweepDeconvolver(const ExponentialSweep &sweep, std::size_t recordingLength)
    : t_(std::make_unique<Transforms>())
{
    const auto &x = sweep.samples();
    if (recordingLength < x.size())
        throw std::invalid_argument("recording shorter than the sweep");
    auto &t = *t_;
    t.recordingLength = recordingLength;
    t.startHz = sweep.startHz();
    t.endHz = sweep.endHz();
    t.n = fastSize(recordingLength);
    const std::size_t bins = t.n / 2 + 1;
    t.time = fftw_alloc_real(t.n);
    t.spectrum = fftw_alloc_complex(bins);
    if (!t.time || !t.spectrum)
        throw std::bad_alloc();
    const int n = static_cast<int>(t.n);
    t.forward = fftw_plan_dft_r2c_1d(n, t.time, t.spectrum, FFTW_ESTIMATE);
    t.backward = fftw_plan_dft_c2r_1d(n, t.spectrum, t.time, FFTW_ESTIMATE);
    if (!t.forward || !t.backward)
        throw std::runtime_error("FFTW could not plan the transforms");

    std::fill(t.time, t.time + t.n, 0.0);
    std::copy(x.begin(), x.end(), t.time);
    fftw_execute(t.forward);

    double peakPower = 0.0;
    for (std::size_t k = 0; k < bins; ++k)
        peakPower = std::max(peakPower, t.spectrum[k][0] * t.spectrum[k][0] + t.spectrum[k][1] * t.spectrum[k][1]);

    // In band the regularisation is far below the sweep's weakest bin (a log
    // sweep's power falls 3 dB per octave, about 30 dB over the audio band), so
    // the division stays exact there; out of band it dominates and the
    // inverse falls to nothing.
    constexpr double inBand = 1e-12;
    constexpr double outside = 1e-1;
    const double binHz = static_cast<double>(sweep.rate()) / static_cast<double>(t.n);
    const double scale = 1.0 / static_cast<double>(t.n); // FFTW's transforms are unnormalised
    t.inverse.resize(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        const std::complex<double> X(t.spectrum[k][0], t.spectrum[k][1]);
        const double w = outOfBand(static_cast<double>(k) * binHz, sweep.startHz(), sweep.endHz());
        const double eps = peakPower * (inBand + (outside - inBand) * w);
        t.inverse[k] = std::conj(X) * (scale / (std::norm(X) + eps));
    }
}

SweepDeconvolver::~SweepDeconvolver() = default;

double SweepDeconvolver::startHz() const
{
    return t_->startHz;
}

double SweepDeconvolver::endHz() const
{
    return t_->endHz;
}

std::size_t SweepDeconvolver::transformSize() const
{
    return t_->n;
}

std::vector<float> SweepDeconvolver::impulseResponse(const std::vector<float> &recording, std::size_t sweepStart,
                                                     std::size_t preRoll, std::size_t length, double advance)
{
    auto &t = *t_;
    if (recording.size() != t.recordingLength)
        throw std::invalid_argument("recording length differs from the planned one");
    if (length > t.n)
        throw std::invalid_argument("impulse response longer than the transform");

    std::fill(t.time, t.time + t.n, 0.0);
    std::copy(recording.begin(), recording.end(), t.time);
    fftw_execute(t.forward);
    const std::size_t bins = t.n / 2 + 1;
    const double turn = 2.0 * std::numbers::pi * advance / static_cast<double>(t.n);
    for (std::size_t k = 0; k < bins; ++k) {
        std::complex<double> y = std::complex<double>(t.spectrum[k][0], t.spectrum[k][1]) * t.inverse[k];
        if (advance != 0.0)
            y *= std::polar(1.0, turn * static_cast<double>(k));
        t.spectrum[k][0] = y.real();
        t.spectrum[k][1] = y.imag();
    }
    fftw_execute(t.backward);
    return lastResponse(sweepStart, -static_cast<std::ptrdiff_t>(preRoll), length);
}

std::vector<float> SweepDeconvolver::lastResponse(std::size_t sweepStart, std::ptrdiff_t firstDelay,
                                                  std::size_t length) const
{
    // Zero delay is the sweep's start in the recording; the transform wraps.
    const auto &t = *t_;
    const auto n = static_cast<std::ptrdiff_t>(t.n);
    const std::ptrdiff_t first = ((static_cast<std::ptrdiff_t>(sweepStart % t.n) + firstDelay) % n + n) % n;
    std::vector<float> response(length);
    for (std::size_t k = 0; k < length; ++k)
        response[k] = static_cast<float>(t.time[(static_cast<std::size_t>(first) + k) % t.n]);
    return response;
}

std::size_t SweepDeconvolver::fastSize(std::size_t n)
{
    if (n <= 1)
        return 1;
    // FFTW's real transform of an even length runs as a complex one of half
    // the length; an odd length gets no such help and costs about twice as
    // much (3^4 5^6 = 1265625 against 2^11 5^4 = 1280000). Radices 5 and 7
    // cost a little more per bit of length than 2 and 3 (measured at 96000:
    // 2^4 3^6 5^3 beats the longer 2^15 3^2 5). The cheapest of the lengths
    // up to 10 % above n wins.
    const auto cost = [](std::size_t m) {
        double levels = 0.0;
        bool even = false;
        for (const auto &[p, weight] : {std::pair{2, 1.0}, {3, 1.0 * 1.585}, {5, 1.05 * 2.322}, {7, 1.2 * 2.807}}) {
            while (m % static_cast<std::size_t>(p) == 0) {
                m /= static_cast<std::size_t>(p);
                levels += weight;
                even = even || p == 2;
            }
        }
        if (m != 1)
            return HUGE_VAL;
        return levels * (even ? 1.0 : 2.0);
    };
    std::size_t best = 0;
    double bestCost = HUGE_VAL;
    const std::size_t limit = n + n / 10;
    for (std::size_t m = n; m <= limit || best == 0; ++m) {
        const double c = cost(m);
        if (c == HUGE_VAL)
            continue;
        const double total = c * static_cast<double>(m);
        if (total < bestCost) {
            bestCost = total;
            best = m;
        }
    }
    return best;
}
