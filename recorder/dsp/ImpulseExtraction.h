#pragma once

#include "ClockDrift.h"
#include "MeasurementLayout.h"
#include "SweepDeconvolver.h"
#include "TimingReference.h"

#include <optional>
#include <vector>

// From a finished recording to the impulse file's samples: the clock drift
// measured from the markers and corrected, time zero taken from the timing
// reference where the layout has one, and the deconvolution. The program and
// the tests go through this one path.
class ImpulseExtraction {
public:
    enum class Problem { none, slipped, noReference, referenceMoved };

    struct Outcome {
        Problem problem = Problem::none;
        ClockDrift::Estimate drift;
        bool resampled = false;
        std::optional<TimingReference::Arrival> arrival; // with a reference only
        // The clock marker's delay less the reference's, where both were heard.
        long long markerAfterReference = 0;
        std::vector<float> response; // empty unless problem is none
    };

    static Outcome run(const MeasurementLayout &layout, const TimingReference &reference, SweepDeconvolver &deconvolver,
                       std::vector<float> recording);
};
