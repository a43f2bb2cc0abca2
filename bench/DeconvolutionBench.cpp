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

#include <algorithm>
#include <cmath>
#include <string>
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

// One real forward and one inverse FFTW transform of length n, planned as
// the deconvolver plans them, with `input` (zero-padded) put back before
// every pass as the deconvolution does: an unnormalised round trip grows the
// data n-fold per pass until it overflows, and would no longer do the same
// work.
void timeTransformPair(benchmark::State &state, std::size_t n, const std::vector<float> &input)
{
    double *time = fftw_alloc_real(n);
    fftw_complex *spectrum = fftw_alloc_complex(n / 2 + 1);
    const fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(n), time, spectrum, FFTW_ESTIMATE);
    const fftw_plan backward = fftw_plan_dft_c2r_1d(static_cast<int>(n), spectrum, time, FFTW_ESTIMATE);
    // One untimed pass first: the deconvolver touches its buffers while it
    // is made, and the first touch of 80 MB of fresh pages would otherwise
    // land in the few passes timed here.
    std::fill(time, time + n, 0.0);
    fftw_execute(forward);
    fftw_execute(backward);
    for (auto _ : state) {
        std::fill(std::copy(input.begin(), input.end(), time), time + n, 0.0);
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

// The yardstick: the transform pair at the length the deconvolution uses.
void FftwForwardAndInverse(benchmark::State &state)
{
    const auto &m = measurement();
    timeTransformPair(state, SweepDeconvolver::fastSize(m.recording.size()), m.recording);
}

// The FFT length's choice: the smallest length with factors 2, 3, 5 and 7
// only (argument 0) against fastSize's (argument 1), for a recording just
// below 3^4 5^6 = 1265625, which is odd (a 10 s sweep at 96000 once came to
// that), and for a 10 s sweep at 96000 as laid out now.
std::size_t smallestSmooth(std::size_t n)
{
    for (std::size_t m = n;; ++m) {
        std::size_t r = m;
        for (std::size_t p : {2, 3, 5, 7})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

void FftwPairNearAnOddLength(benchmark::State &state)
{
    const std::size_t recording = 1265000;
    const std::size_t n = state.range(0) == 0 ? smallestSmooth(recording) : SweepDeconvolver::fastSize(recording);
    timeTransformPair(state, n, std::vector<float>(recording, 0.0f));
}

void FftwPairTenSeconds(benchmark::State &state)
{
    const ExponentialSweep sweep{rate, 20.0, 21000.0, 10.0};
    const MeasurementLayout layout{rate, sweep.samples().size()};
    const std::size_t n =
        state.range(0) == 0 ? smallestSmooth(layout.totalFrames()) : SweepDeconvolver::fastSize(layout.totalFrames());
    timeTransformPair(state, n, std::vector<float>(layout.totalFrames(), 0.0f));
}

} // namespace

BENCHMARK(FftwPairNearAnOddLength)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(FftwPairTenSeconds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The three run interleaved in random order, repetition by repetition, and
// are reported as medians: run back to back, a drift of the machine's speed
// (its clock, other work) lands in their ratio instead.
BENCHMARK(FftwForwardAndInverse)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(DeconvolveOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(DeconvolveFromScratch)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char **argv)
{
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=9";
    std::string medians = "--benchmark_report_aggregates_only=true";
    // Ahead of the caller's own flags, so those still win.
    args.insert(args.begin() + 1, {interleave.data(), repetitions.data(), medians.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
