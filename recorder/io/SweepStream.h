#pragma once

#include "AudioHost.h"
#include "LevelCheck.h"
#include "SweepTransfer.h"

#include <portaudio.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Plays a mono signal on one output channel and records one input channel,
// frame for frame. Wherever the host allows it this is one full-duplex
// stream, so the delay between playing and recording is the same in every
// run; otherwise two streams are started and lined up as well as the host's
// callbacks allow.
class SweepStream {
public:
    struct Route {
        const AudioHost::Device *output = nullptr;
        int outputChannel = 0;
        const AudioHost::Device *input = nullptr;
        int inputChannel = 0;
        int rate = 0;
        int referenceChannel = -1; // an output channel of the same device, or none
    };

    // Why a run gave no recording.
    enum class Failure { none, droppedInput, droppedOutput, stopped, interrupted, device };

    struct Result {
        std::vector<float> recording; // same length as the signal played; empty on failure
        bool fullDuplex = false;
        Failure failure = Failure::none;
        std::string problem; // the failure in words; empty on success
    };

    // Empty when the devices accept the route's rate and channels; otherwise
    // a message naming what they refuse.
    static std::string check(const Route &route);

    // Plays signal on the route's output channel, and reference (empty, or as
    // long as signal) on its reference channel, and records. Any disturbance
    // from guardFrom (the first frame of the signal that is measured) on
    // fails the run. progress gets the fraction done now and then, on the
    // calling thread.
    static Result run(const Route &route, const std::vector<float> &signal, const std::vector<float> &reference,
                      std::size_t guardFrom, const std::atomic<bool> &interrupted,
                      const std::function<void(double)> &progress);

    // Plays `loop` over and over and gathers the input's level until stop()
    // answers true or maxSeconds have passed, handing a reading to report()
    // every 100 ms. Empty on a clean end; otherwise what went wrong.
    static std::string runLevelCheck(const Route &route, const std::vector<float> &loop, double maxSeconds,
                                     const std::function<bool()> &stop,
                                     const std::function<void(const LevelCheck::Reading &)> &report);

    // Whether ALSA's real-time switch may be used on a stream of this host API.
    static bool realtimeSchedulingApplies(PaHostApiTypeId streamHostApi);

private:
    // None when the host opens no full-duplex stream for the route.
    static std::optional<Result> runFullDuplex(const Route &route, SweepTransfer &transfer,
                                               const std::atomic<bool> &interrupted,
                                               const std::function<void(double)> &progress);
    static Result runTwoStreams(const Route &route, SweepTransfer &transfer, const std::atomic<bool> &interrupted,
                                const std::function<void(double)> &progress);
};
