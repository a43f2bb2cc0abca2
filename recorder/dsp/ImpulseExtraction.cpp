#include "ImpulseExtraction.h"

#include <cmath>
#include <cstdlib>

ImpulseExtraction::Outcome ImpulseExtraction::run(const MeasurementLayout &layout, const TimingReference &reference,
                                                  SweepDeconvolver &deconvolver, std::vector<float> recording)
{
    Outcome o;
    // Two clocks that disagree smear the impulse; the recording is brought
    // onto the playback's clock first, so the reference and the sweep are
    // both read on it.
    o.drift = ClockDrift::estimate(reference, recording, layout.startMarkerStart(), layout.endMarkerStart(),
                                   layout.markerWindow());
    if (o.drift.measured) {
        // No two clocks at one nominal rate are this far apart: audio went
        // missing (or was made up) between the markers without the host
        // flagging it, and the recording no longer lines up with the playback.
        if (std::fabs(o.drift.ppm) > ClockDrift::plausibleLimit) {
            o.problem = Problem::slipped;
            return o;
        }
        if (std::fabs(o.drift.ppm) > ClockDrift::correctionThreshold) {
            // Both streams started together, so the clocks agree at frame 0.
            recording = ClockDrift::resample(recording, o.drift.ppm, 0);
            o.resampled = true;
        }
    }

    // Time zero: the sweep's first frame as the stream counts it, or with a
    // reference that frame moved by the reference's own delay in this run,
    // so the file is shifted by whole samples and the reference's arrival
    // sits at the pre-roll.
    std::size_t zero = layout.sweepStart();
    if (layout.hasReference()) {
        o.arrival = reference.locate(recording, layout.referenceStart(), layout.referenceWindow());
        if (!o.arrival->heard) {
            o.problem = Problem::noReference;
            return o;
        }
        // The drift check above compares the markers with each other; this
        // compares the reference with the first marker, so a delay that moved
        // anywhere between the reference and the end of the tail fails the run.
        const auto marker = reference.locate(recording, layout.startMarkerStart(), layout.markerWindow());
        if (marker.heard) {
            o.markerAfterReference = static_cast<long long>(marker.delay) - static_cast<long long>(o.arrival->delay);
            if (static_cast<std::size_t>(std::llabs(o.markerAfterReference)) > layout.largestPathDifference()) {
                o.problem = Problem::referenceMoved;
                return o;
            }
        }
        zero += o.arrival->delay;
    }
    o.response = deconvolver.impulseResponse(recording, zero, layout.preRoll(), layout.impulseLength());
    return o;
}
