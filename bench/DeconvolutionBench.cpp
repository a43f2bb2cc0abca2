// The deconvolution of Quillet's measurement (a 45 s sweep at 96000, with the
// recorder's lead-in and tail) against one FFTW forward and inverse transform
// of the same length. Goal: the deconvolution within three times the pair.
//
//   build/bench/recorder_deconvolution_bench

#include "dsp/ExponentialSweep.h"
#include "dsp/MeasurementLayout.h"
#include "dsp/SweepDeconvolver.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

constexpr int rate = 96000;

struct Measurement {
    ExponentialSweep sweep{rate, 20.0, 21000.0, 45.0};
    MeasurementLayout layout{rate, sweep.samples().size()};
    std::vector<float> recording;

    Measurement() : recording(layout.totalFrames(), 0.0f)
    {
        // A wire with a little delay and gain stands in for the room.
        for (std::size_t k = 0; k < sweep.samples().size(); ++k)
            recording[layout.sweepStart() + 700 + k] = 0.3f * sweep.samples()[k];
    }
};

const Measurement &measurement()
{
    static const Measurement m;
    return m;
}

// Everything a run does after recording: inverse filter and deconvolution.
void DeconvolveFromScratch(benchmark::State &state)
{
    const auto &m = measurement();
    for (auto _ : state) {
        SweepDeconvolver deconvolver(m.sweep, m.recording.size());
        auto ir = deconvolver.impulseResponse(m.recording, m.layout.sweepStart(), m.layout.preRoll(),
                                              m.layout.impulseLength());
        benchmark::DoNotOptimize(ir.data());
    }
    state.counters["fft_length"] = static_cast<double>(SweepDeconvolver::fastSize(m.recording.size()));
}

// The deconvolution alone, with the inverse filter made beforehand.
void DeconvolveOnly(benchmark::State &state)
{
    const auto &m = measurement();
    SweepDeconvolver deconvolver(m.sweep, m.recording.size());
    for (auto _ : state) {
        auto ir = deconvolver.impulseResponse(m.recording, m.layout.sweepStart(), m.layout.preRoll(),
                                              m.layout.impulseLength());
        benchmark::DoNotOptimize(ir.data());
    }
}

// The yardstick: one real forward and one inverse FFTW transform of the
// length the deconvolution uses, planned the same way.
void FftwForwardAndInverse(benchmark::State &state)
{
    const auto &m = measurement();
    const std::size_t n = SweepDeconvolver::fastSize(m.recording.size());
    double *time = fftw_alloc_real(n);
    fftw_complex *spectrum = fftw_alloc_complex(n / 2 + 1);
    const fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(n), time, spectrum, FFTW_ESTIMATE);
    const fftw_plan backward = fftw_plan_dft_c2r_1d(static_cast<int>(n), spectrum, time, FFTW_ESTIMATE);
    for (std::size_t k = 0; k < n; ++k)
        time[k] = k < m.recording.size() ? m.recording[k] : 0.0;
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(backward);
        benchmark::DoNotOptimize(time[0]);
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(time);
    fftw_free(spectrum);
    state.counters["fft_length"] = static_cast<double>(n);
}

} // namespace

BENCHMARK(FftwForwardAndInverse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DeconvolveOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DeconvolveFromScratch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
