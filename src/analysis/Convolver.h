#pragma once

#include "FftPlans.h"

#include <map>
#include <span>
#include <vector>

// Full linear convolutions of one fixed signal with others, by FFT. The fixed
// signal's spectrum is kept for each transform length, so convolving one
// recording with five filters of one length transforms the recording once.
// The working arrays are kept too, also across a change of the fixed signal:
// fresh arrays of these sizes cost about as much to map in as a transform.
class Convolver {
public:
    // `signal` must outlive its use.
    explicit Convolver(std::span<const double> signal) : signal(signal) {}

    // Convolves with `signal` from now on.
    void use(std::span<const double> signal);

    // signal * other, of length signal + other − 1; empty if either is. The
    // view is into the convolver's own array and holds until its next call.
    std::span<const double> with(std::span<const double> other);

private:
    struct Workspace {
        FftPlans::ComplexArray fixed;
        bool fixedReady = false;
        // Zero-padded input; beyond `filled` it holds only zeros, so the next
        // input need clear no more than what this one leaves over.
        FftPlans::RealArray samples;
        std::size_t filled = 0;
        FftPlans::ComplexArray product;
        FftPlans::RealArray result;
    };

    Workspace &workspaceAt(std::size_t n);
    // Puts `input` into the workspace's samples, zero-padded.
    static void load(Workspace &space, std::span<const double> input);

    std::span<const double> signal;
    std::map<std::size_t, Workspace> workspaces;
};
