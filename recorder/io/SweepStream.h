#pragma once

#include "AudioHost.h"

#include <atomic>
#include <cstddef>
#include <functional>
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
    };

    struct Result {
        std::vector<float> recording; // same length as the signal played
        bool fullDuplex = false;
        int dropouts = 0;
        std::string problem; // empty on success
    };

    // Empty when the devices accept the route's rate and channels; otherwise
    // a message naming what they refuse.
    static std::string check(const Route &route);

    // progress gets the fraction done now and then, on the calling thread.
    static Result run(const Route &route, const std::vector<float> &signal, const std::atomic<bool> &interrupted,
                      const std::function<void(double)> &progress);
};
