// The smallest slip the recorder catches at each place in Quillet's sweep
// (45 s, 20 Hz to 21 kHz at 48000 through the synthetic room): frames lost
// or made up at 10, 30, 50 and 90 % of the sweep, with the clocks agreeing
// or 50 ppm apart. Each is found by bisection over 1 to 1024 frames, through
// the same extraction a record run and --from-capture use.
#include "SimulatedCapture.h"
#include "dsp/ExponentialSweep.h"
#include "dsp/ImpulseExtraction.h"
#include "dsp/MeasurementLayout.h"
#include "dsp/SweepDeconvolver.h"
#include "dsp/TimingReference.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int rate = 48000;

ImpulseExtraction::Outcome outcome(double at, int frames, double ppm)
{
    SimulatedCapture c;
    c.rate = rate;
    c.seconds = 45.0;
    c.ppm = ppm;
    c.slipAt = at;
    c.slipFrames = frames;
    auto room = SimulatedRoom::left(rate, 131072 - 4800 - c.hostDelay);
    for (float &v : room)
        v /= 128.0f;
    c.measuredPath = room;
    const ExponentialSweep sweep(rate, c.startHz, c.endHz, c.seconds);
    const MeasurementLayout layout(rate, sweep.samples().size());
    SweepDeconvolver deconvolver(sweep, layout.totalFrames());
    return ImpulseExtraction::run(layout, TimingReference(rate), deconvolver, c.capture());
}

bool caught(double at, int frames, double ppm)
{
    return outcome(at, frames, ppm).problem != ImpulseExtraction::Problem::none;
}

// The smallest slip of this sign caught, assuming a larger one is caught too.
int smallest(double at, int sign, double ppm)
{
    int low = 0, high = 1024; // low: not caught (or zero), high: caught
    if (!caught(at, sign * high, ppm))
        return -1;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (caught(at, sign * mid, ppm) ? high : low) = mid;
    }
    return high;
}

} // namespace

// With AT SIGN PPM (say 0.3 -1 50) only that case, so several can run side by
// side as processes: FFTW's planner is not for threads.
int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[4]) == "--reading") {
        // What the check reads for one slip of FRAMES (the second argument).
        const auto o = outcome(std::atof(argv[1]), std::atoi(argv[2]), std::atof(argv[3]));
        std::printf("%s frames at %s: drift %+.3f ppm, the sweep %+.3f samples off the markers, %s\n", argv[2], argv[1],
                    o.drift.ppm, o.sweepAgainstMarkers,
                    o.problem == ImpulseExtraction::Problem::none ? "passes" : "fails");
        return 0;
    }
    if (argc == 4) {
        const double at = std::atof(argv[1]), ppm = std::atof(argv[3]);
        const int sign = std::atoi(argv[2]) < 0 ? -1 : 1;
        std::printf("| %.0f %% | %+.0f ppm | %s | %d frames |\n", at * 100.0, ppm, sign > 0 ? "lost" : "made up",
                    smallest(at, sign, ppm));
        return 0;
    }
    std::printf("| Where in the sweep | Drift | Slip | Smallest caught |\n|---|---|---|---|\n");
    for (const double ppm : {0.0, 50.0})
        for (const double at : {0.1, 0.3, 0.5, 0.9})
            for (const int sign : {1, -1})
                std::printf("| %.0f %% | %+.0f ppm | %s | %d frames |\n", at * 100.0, ppm,
                            sign > 0 ? "lost" : "made up", smallest(at, sign, ppm));
    return 0;
}
