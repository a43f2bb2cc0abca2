#pragma once

#include "FftPlans.h"

#include <map>
#include <span>
#include <vector>

// Full linear convolutions of one fixed signal with others, by FFT. The fixed
// signal's spectrum is kept for each transform length, so convolving one
// recording with five filters of one length transforms the recording once.
class Convolver {
public:
    // `signal` must outlive the convolver.
    explicit Convolver(std::span<const double> signal) : signal(signal) {}

    // signal * other, of length signal + other − 1; empty if either is.
    std::vector<double> with(std::span<const double> other);

private:
    const FftPlans::ComplexArray &spectrumAt(std::size_t n);

    std::span<const double> signal;
    std::map<std::size_t, FftPlans::ComplexArray> spectra;
};
