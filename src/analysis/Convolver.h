#pragma once

#include "FftPlans.h"

#include <map>
#include <span>
#include <vector>

// Full linear convolutions of one fixed signal with others, by FFT. The fixed
// signal's spectrum is kept for each transform length, so convolving one
// recording with five filters of one length transforms the recording once;
// the working arrays are kept too, so the next convolution reuses them.
class Convolver {
public:
    // `signal` must outlive the convolver.
    explicit Convolver(std::span<const double> signal) : signal(signal) {}

    // signal * other, of length signal + other − 1; empty if either is. The
    // view is into the convolver's own array and holds until its next call.
    std::span<const double> with(std::span<const double> other);

private:
    struct Workspace {
        FftPlans::ComplexArray fixed;
        FftPlans::RealArray samples;
        FftPlans::ComplexArray product;
    };

    Workspace &workspaceAt(std::size_t n);

    std::span<const double> signal;
    std::map<std::size_t, Workspace> workspaces;
};
