#pragma once

#include "ExponentialSweep.h"

#include <cstddef>
#include <memory>
#include <vector>

// Recovers the impulse response of a system from its answer to a sweep by
// spectral division with the sweep's own regularised inverse. Inside the
// sweep's band the division is exact; outside it the inverse fades out, so
// noise where the sweep carried no energy is not blown up.
//
// The result keeps the system's gain: a wire gives a unit pulse, whatever the
// sweep's level, so two measurements stay comparable.
class SweepDeconvolver {
public:
    SweepDeconvolver(const ExponentialSweep &sweep, std::size_t recordingLength);
    ~SweepDeconvolver();
    SweepDeconvolver(const SweepDeconvolver &) = delete;
    SweepDeconvolver &operator=(const SweepDeconvolver &) = delete;

    // The sweep's band.
    double startHz() const;
    double endHz() const;

    // The FFT length used: at least the recording's, with small prime factors.
    std::size_t transformSize() const;

    // recording holds the system's answer with the sweep's first sample played
    // at sweepStart. Sample k of the result is the response at a delay of
    // k - preRoll samples; negative delays wrap around the transform, which is
    // where a log sweep puts its distortion products, far before zero.
    // `advance` moves the whole response earlier by that many samples, a
    // fraction included (band-limited: a linear phase across the spectrum).
    std::vector<float> impulseResponse(const std::vector<float> &recording, std::size_t sweepStart, std::size_t preRoll,
                                       std::size_t length, double advance = 0.0);
    // Another stretch of the last response: sample k is the response at a
    // delay of firstDelay + k samples after the sweep started at sweepStart.
    std::vector<float> lastResponse(std::size_t sweepStart, std::ptrdiff_t firstDelay, std::size_t length) const;

    // A length n' >= n whose only prime factors are 2, 3, 5 and 7, the
    // cheapest to transform of those up to a tenth above n.
    static std::size_t fastSize(std::size_t n);

private:
    struct Transforms;
    std::unique_ptr<Transforms> t_;
};
