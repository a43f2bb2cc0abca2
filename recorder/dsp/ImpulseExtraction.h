#pragma once

#include "ClockDrift.h"
#include "MeasurementLayout.h"
#include "SweepDeconvolver.h"
#include "TimingReference.h"

#include <optional>
#include <vector>

// From a finished recording to the impulse file's samples: the clock drift
// measured from the markers and corrected, time zero taken from the timing
// reference where the layout has one, the deconvolution, and the check that
// the recording did not slip against the playback in between. The program
// (live or from a capture) and the tests go through this one path.
class ImpulseExtraction {
public:
    // slipped: the markers lie further apart than any two clocks drift.
    // slippedInSweep: the sweep's own high band lags the markers.
    enum class Problem { none, slipped, slippedInSweep, noReference, referenceMoved };

    struct Outcome {
        Problem problem = Problem::none;
        ClockDrift::Estimate drift;
        bool resampled = false;
        std::optional<TimingReference::Arrival> arrival; // with a reference only
        // The clock marker's delay less the reference's, where both were
        // heard; or how far from time zero the direct sound came out.
        long long markerAfterReference = 0;
        // How far the sweep's high band lags the markers once the drift is
        // corrected (the largest of its bands): zero but for a slip.
        double sweepAgainstMarkers = 0.0;
        bool sweepChecked = false;   // false where the sweep misses the markers' band
        std::vector<float> response; // empty unless problem is none
    };

    // referenceOnMeasuredChannel: the reference and the clock markers come
    // from one speaker, so they must arrive alike. playedThrough: the filter
    // the sweep alone was played through (empty for none); the response then
    // holds it, and the slip check hears the markers through it as well.
    static Outcome run(const MeasurementLayout &layout, const TimingReference &reference, SweepDeconvolver &deconvolver,
                       std::vector<float> recording, bool referenceOnMeasuredChannel = false,
                       const std::vector<float> &playedThrough = {});

    // A lag of the sweep against the markers above this is a slip: a clean
    // run stays within a few hundredths of a sample.
    static constexpr double largestSweepLag = 0.5;

private:
    // playedThrough: the filter the sweep was played through, whose own delay the direct sound carries.
    static bool directSoundNearZero(Outcome &o, const MeasurementLayout &layout, const std::vector<float> &response,
                                    const std::vector<float> &playedThrough);
    static void checkSweep(Outcome &o, const MeasurementLayout &layout, const TimingReference &reference,
                           const SweepDeconvolver &deconvolver, const std::vector<float> &recording, double advance,
                           const std::vector<float> &playedThrough);
};
