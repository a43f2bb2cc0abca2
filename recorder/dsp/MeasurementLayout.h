#pragma once

#include <cstddef>

// Where the sweep sits in the played stream and what part of the deconvolved
// response goes into the impulse file. Everything is counted in frames of one
// stream, so the same layout gives the same time reference to every run at a
// rate: sample k of the file stands for a delay of k - preRoll() frames after
// the sweep's first frame left the program.
class MeasurementLayout {
public:
    MeasurementLayout(int rate, std::size_t sweepLength);

    // Silence before the sweep, so the stream has settled when it starts.
    std::size_t leadIn() const { return leadIn_; }
    std::size_t sweepLength() const { return sweepLength_; }
    // Silence after the sweep: the room's decay plus the devices' latency.
    std::size_t tail() const { return tail_; }
    std::size_t totalFrames() const { return leadIn_ + sweepLength_ + tail_; }
    std::size_t sweepStart() const { return leadIn_; }

    // Frames kept before zero delay, and the impulse file's length.
    std::size_t preRoll() const { return preRoll_; }
    std::size_t impulseLength() const { return impulseLength_; }

private:
    std::size_t leadIn_;
    std::size_t sweepLength_;
    std::size_t tail_;
    std::size_t preRoll_;
    std::size_t impulseLength_;
};
