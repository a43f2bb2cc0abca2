#include "ImpulseExtraction.h"

#include "Prefilter.h"
#include "PulseComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

ImpulseExtraction::Outcome ImpulseExtraction::run(const MeasurementLayout &layout, const TimingReference &reference,
                                                  SweepDeconvolver &deconvolver, std::vector<float> recording,
                                                  bool referenceOnMeasuredChannel,
                                                  const std::vector<float> &playedThrough)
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
            // From one speaker the two differ by no more than the fractions'
            // own error; a sink that rewinds moved them tens of samples apart.
            const double apart = static_cast<double>(o.markerAfterReference) + marker.fraction - o.arrival->fraction;
            if (static_cast<std::size_t>(std::llabs(o.markerAfterReference)) > layout.largestPathDifference() ||
                (referenceOnMeasuredChannel && std::fabs(apart) > largestSweepLag)) {
                o.problem = Problem::referenceMoved;
                return o;
            }
        }
        zero += o.arrival->delay;
        advance = o.arrival->fraction;
    }
    auto response = deconvolver.impulseResponse(recording, zero, layout.preRoll(), layout.impulseLength(), advance);
    if (layout.hasReference() && !directSoundNearZero(o, layout, response, playedThrough))
        return o;
    checkSweep(o, layout, reference, deconvolver, recording, advance, playedThrough);
    if (o.problem == Problem::none)
        o.response = std::move(response);
    return o;
}

// The markers check the reference only where they were heard: a delay that
// moved by more than the marker's window takes the marker out of it, and
// with it every check above. The response itself still tells: time zero is
// the reference speaker's arrival, so the measured speaker's direct sound,
// its strongest sample, lies within a path difference of it. Far from it,
// the host's delay moved between the reference and the sweep.
bool ImpulseExtraction::directSoundNearZero(Outcome &o, const MeasurementLayout &layout,
                                            const std::vector<float> &response, const std::vector<float> &playedThrough)
{
    if (response.empty())
        return true;
    const auto magnitude = [](float a, float b) { return std::fabs(a) < std::fabs(b); };
    const auto strongest = std::max_element(response.begin(), response.end(), magnitude);
    // Through a filter the direct sound comes as late as the filter's own
    // peak, which is the filter's doing, not the host's.
    const long long filterDelay =
        playedThrough.empty()
            ? 0
            : static_cast<long long>(std::max_element(playedThrough.begin(), playedThrough.end(), magnitude) -
                                     playedThrough.begin());
    const long long moved =
        static_cast<long long>(strongest - response.begin()) - static_cast<long long>(layout.preRoll()) - filterDelay;
    if (static_cast<std::size_t>(std::llabs(moved)) < layout.largestPathDifference())
        return true;
    o.problem = Problem::referenceMoved;
    o.markerAfterReference = moved;
    return false;
}

// The markers time the recording only at their two ends, and the drift
// read from them lines those two up. A slip between them moves the part of
// the sweep in the markers' band off the line through the two: frames lost
// before that part put it late against the first marker and in step with the
// second, frames lost after it the other way round. Its lags against both,
// weighted by where it lies between them, cancel for any drift (read right
// or not) and leave the slip. The sweep and the markers pass through the same
// speaker and room in the same band, so no group delay of either can make
// such a lag; the band is cut into a few parts, so a slip inside it shows
// as well. Each comparison has the sweep, clean after its long
// deconvolution, on one side, so the markers' noise does not add up. A sweep
// played through a filter carries the filter's delay and phase, which the
// markers (played plain, to time the run) lack: they are put through the same
// filter here, so only a slip is left between the two.
void ImpulseExtraction::checkSweep(Outcome &o, const MeasurementLayout &layout, const TimingReference &reference,
                                   const SweepDeconvolver &deconvolver, const std::vector<float> &recording,
                                   double advance, const std::vector<float> &playedThrough)
{
    const int rate = reference.chirp().rate();
    const double low = std::max(MeasurementLayout::referenceStartHz, deconvolver.startHz());
    const double high = std::min(MeasurementLayout::referenceEndHz, deconvolver.endHz());
    auto before = reference.pulse(recording, layout.startMarkerStart(), layout.markerWindow());
    auto after = reference.pulse(recording, layout.endMarkerStart(), layout.markerWindow());
    if (!TimingReference::strongest(before).heard || !TimingReference::strongest(after).heard || high < low * 1.2)
        return;
    if (!playedThrough.empty()) {
        before = Prefilter::convolve(before, playedThrough);
        after = Prefilter::convolve(after, playedThrough);
    }
    const auto heard = TimingReference::strongest(before);

    // The parts of the markers' responses around the arrival, and the same
    // delays of the sweep's response (which the advance moved).
    const std::size_t length = PulseComparison::partLength(rate);
    const auto first = static_cast<std::ptrdiff_t>(heard.delay) - static_cast<std::ptrdiff_t>(length / 4);
    const auto startPart = PulseComparison::part(before, first, length);
    const auto endPart = PulseComparison::part(after, first, length);
    const auto sweepPart = deconvolver.lastResponse(layout.sweepStart(), first, length);

    const double logRatio = std::log(deconvolver.endHz() / deconvolver.startHz());
    const double markers = static_cast<double>(layout.endMarkerStart() - layout.startMarkerStart());
    constexpr int bands = 4;
    o.sweepChecked = true;
    for (int b = 0; b < bands; ++b) {
        const double from = low * std::pow(high / low, static_cast<double>(b) / bands);
        const double to = low * std::pow(high / low, static_cast<double>(b + 1) / bands);
        // Where the band was played, as a fraction of the way between the markers.
        const double played =
            static_cast<double>(layout.sweepStart()) + std::log(std::sqrt(from * to) / deconvolver.startHz()) /
                                                           logRatio * static_cast<double>(layout.sweepLength());
        const double u = (played - static_cast<double>(layout.startMarkerStart())) / markers;
        const std::size_t reach = length / 2 - 1;
        const double againstStart = PulseComparison::lag(startPart, sweepPart, reach, rate, from, to) + advance;
        const double againstEnd = PulseComparison::lag(endPart, sweepPart, reach, rate, from, to) + advance;
        const double off = (1.0 - u) * againstStart + u * againstEnd;
        if (std::fabs(off) > std::fabs(o.sweepAgainstMarkers))
            o.sweepAgainstMarkers = off;
    }
    if (std::fabs(o.sweepAgainstMarkers) > largestSweepLag)
        o.problem = Problem::slippedInSweep;
}
