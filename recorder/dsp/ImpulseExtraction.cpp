#include "ImpulseExtraction.h"

#include "PulseComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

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
    // fraction and all, so the reference's arrival sits at the pre-roll.
    std::size_t zero = layout.sweepStart();
    double advance = 0.0;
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
        advance = o.arrival->fraction;
    }
    auto response = deconvolver.impulseResponse(recording, zero, layout.preRoll(), layout.impulseLength(), advance);
    checkSweep(o, layout, reference, deconvolver, recording, advance);
    if (o.problem == Problem::none)
        o.response = std::move(response);
    return o;
}

// The markers time the recording only at their two ends. A slip between
// them moves the sweep against the markers, and the drift correction (which
// reads part of the slip as drift) cannot line both up again: after it the
// part of the sweep in the markers' band lags the marker before the sweep.
// Both pass through the same speaker and room in the same band, so no group
// delay of either can make that lag; the band is cut into a few parts, so
// a slip inside it shows as well.
void ImpulseExtraction::checkSweep(Outcome &o, const MeasurementLayout &layout, const TimingReference &reference,
                                   const SweepDeconvolver &deconvolver, const std::vector<float> &recording,
                                   double advance)
{
    const ExponentialSweep &chirp = reference.chirp();
    const int rate = chirp.rate();
    const double low = std::max(MeasurementLayout::referenceStartHz, deconvolver.startHz());
    const double high = std::min(MeasurementLayout::referenceEndHz, deconvolver.endHz());
    const auto marker = reference.pulse(recording, layout.startMarkerStart(), layout.markerWindow());
    const auto heard = TimingReference::strongest(marker);
    if (!heard.heard || high < low * 1.2)
        return;

    // About 85 ms of the response from just before the marker's arrival,
    // the same delays from the sweep's response (which the advance moved).
    std::size_t length = 1;
    while (length < static_cast<std::size_t>(rate) * 85 / 1000)
        length *= 2;
    const auto first = static_cast<std::ptrdiff_t>(heard.delay) - static_cast<std::ptrdiff_t>(length / 4);
    std::vector<float> markerPart(length, 0.0f);
    for (std::size_t k = 0; k < length; ++k) {
        const std::ptrdiff_t d = first + static_cast<std::ptrdiff_t>(k);
        if (d >= 0 && d < static_cast<std::ptrdiff_t>(marker.size()))
            markerPart[k] = marker[static_cast<std::size_t>(d)];
    }
    const auto sweepPart = deconvolver.lastResponse(layout.sweepStart(), first, length);

    constexpr int bands = 4;
    o.sweepChecked = true;
    for (int b = 0; b < bands; ++b) {
        const double from = low * std::pow(high / low, static_cast<double>(b) / bands);
        const double to = low * std::pow(high / low, static_cast<double>(b + 1) / bands);
        const double lag = PulseComparison::lag(markerPart, sweepPart, length / 2 - 1, rate, from, to) + advance;
        if (std::getenv("QDEBUG")) std::fprintf(stderr, "band %g-%g lag %.3f advance %.3f heard %zu\n", from, to, lag, advance, heard.delay);
        if (std::fabs(lag) > std::fabs(o.sweepAgainstMarkers))
            o.sweepAgainstMarkers = lag;
    }
    if (std::fabs(o.sweepAgainstMarkers) > largestSweepLag)
        o.problem = Problem::slippedInSweep;
}
