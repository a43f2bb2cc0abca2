#pragma once

#include <complex>
#include <cstddef>
#include <memory>

// Real transforms of any length through FFTW, for any thread. Plans are made
// once per length and kept; FFTW's planner is not thread-safe, so making them
// is serialised, while running them is not. Arrays must come from
// FftPlans::reals()/complexes() so they share the alignment the plans expect.
class FftPlans {
public:
    struct FreeArray {
        void operator()(void *data) const;
    };
    using RealArray = std::unique_ptr<double[], FreeArray>;
    using ComplexArray = std::unique_ptr<std::complex<double>[], FreeArray>;

    // The smallest power of two that is at least n (1 for 0).
    static std::size_t powerOfTwoAtLeast(std::size_t n);

    // Zeroed arrays: `n` reals, or the n/2 + 1 bins of a real transform of
    // length n. std::bad_alloc when the memory is not there.
    static RealArray reals(std::size_t n);
    static ComplexArray spectrum(std::size_t n);

    // X = DFT(x) for x of length n; x is left as it was.
    static void forward(std::size_t n, double *x, std::complex<double> *X);
    // x = n · IDFT(X), unnormalised as FFTW gives it; X is overwritten.
    static void inverse(std::size_t n, std::complex<double> *X, double *x);
};
