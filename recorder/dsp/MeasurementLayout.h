#pragma once

#include <cstddef>
#include <vector>

// Where the sweep sits in the played stream and what part of the deconvolved
// response goes into the impulse file. Everything is counted in frames of one
// stream, so the same layout gives the same time reference to every run at a
// rate: sample k of the file stands for a delay of k - preRoll() frames after
// the sweep's first frame left the program.
//
// With a timing reference a short chirp on the reference channel comes first,
// and the sweep follows after a fixed gap. Time zero is then the reference's
// arrival instead, which no longer depends on how the host's delay between
// playing and recording came out in this run.
class MeasurementLayout {
public:
    MeasurementLayout(int rate, std::size_t sweepLength, bool withReference = false);

    // Silence before the first signal, so the stream has settled when it starts.
    std::size_t leadIn() const { return leadIn_; }
    std::size_t sweepLength() const { return sweepLength_; }
    // Silence after the sweep: the room's decay plus the devices' latency.
    std::size_t tail() const { return tail_; }
    std::size_t totalFrames() const { return endMarkerStart() + markerWindow(); }
    std::size_t sweepStart() const { return sweepStart_; }

    bool hasReference() const { return withReference_; }
    // The reference starts right after the lead-in; its arrival is looked for
    // within referenceWindow() frames from there, before the sweep starts.
    std::size_t referenceStart() const { return leadIn_; }
    std::size_t referenceWindow() const { return startMarker_ - leadIn_; }
    // The clock marker: the reference chirp on the measured channel once
    // before the sweep and once after its tail. The two arrive as far apart
    // as they were played only when both clocks agree; the system between
    // them is the same, so its own delays cancel out.
    std::size_t startMarkerStart() const { return startMarker_; }
    std::size_t endMarkerStart() const { return sweepStart_ + sweepLength_ + tail_; }
    std::size_t markerWindow() const { return window_; }

    // How much later the clock marker before the sweep may arrive than the
    // reference, or earlier: the two speakers' paths to the microphone differ
    // by metres, never by this (100 ms, some 34 m). A larger difference is
    // the host's delay moving between the two, and the reference no longer
    // times the sweep.
    std::size_t largestPathDifference() const { return pathDifference_; }

    // The first frame whose recording matters.
    std::size_t measuredFrom() const { return leadIn_; }

    // Frames kept before zero delay, and the impulse file's length.
    std::size_t preRoll() const { return preRoll_; }
    std::size_t impulseLength() const { return impulseLength_; }

    // What a run plays, frame for frame: on the measured channel the clock
    // markers and the sweep, and the reference where it shares that channel
    // (the two never overlap in time); on the reference's own channel the
    // reference, or nothing where it has none. `sweep` is the sweep as
    // played: sweepLength() frames, or up to tail() more where it was played
    // through a filter.
    struct Signals {
        std::vector<float> measured;
        std::vector<float> reference; // empty, or as long as `measured`
    };
    Signals signals(const std::vector<float> &sweep, const std::vector<float> &chirp,
                    bool referenceOnMeasuredChannel) const;

    // The reference chirp: 50 ms from 5 kHz to 15 kHz, clear of the room's
    // low-frequency modes and short enough to fit any gap.
    static constexpr double referenceStartHz = 5000.0;
    static constexpr double referenceEndHz = 15000.0;
    static constexpr double referenceSeconds = 0.05;

private:
    bool withReference_;
    std::size_t leadIn_;
    std::size_t window_;
    std::size_t startMarker_;
    std::size_t sweepStart_;
    std::size_t sweepLength_;
    std::size_t tail_;
    std::size_t preRoll_;
    std::size_t impulseLength_;
    std::size_t pathDifference_;
};
