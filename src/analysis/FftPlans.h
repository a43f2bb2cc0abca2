#pragma once

#include <complex>
#include <cstddef>
#include <memory>

// Real transforms of any length through FFTW, for any thread, in place: one
// array from FftPlans::spectrum() holds the n reals as its first doubles and
// the n/2 + 1 bins after the transform. In place streams through half the
// memory an out-of-place transform does, which at these sizes is most of the
// cost. Plans are made once per length and kept; FFTW's planner is not
// thread-safe, so making them is serialised, while running them is not.
class FftPlans {
public:
    struct FreeArray {
        void operator()(void *data) const;
    };
    using ComplexArray = std::unique_ptr<std::complex<double>[], FreeArray>;

    // The smallest power of two that is at least n (1 for 0).
    static std::size_t powerOfTwoAtLeast(std::size_t n);

    // A zeroed array for a transform of length n: n/2 + 1 bins, or n reals
    // and two doubles to spare. std::bad_alloc when the memory is not there.
    static ComplexArray spectrum(std::size_t n);
    // The same without the zeros, for an array whose every value is written
    // before it is read: the fill would be a pass over memory for nothing.
    static ComplexArray unfilledSpectrum(std::size_t n);
    static double *realsOf(std::complex<double> *buffer) { return reinterpret_cast<double *>(buffer); }

    // An array for a transform of length n, unzeroed, lent for as long as the
    // object lives and then kept for the next transform of that length on
    // any thread: a fresh one of these sizes costs as much to map in as the
    // transform itself. (A thread_local cache would do the same, but mingw's
    // emulated thread-local storage destroys such objects at thread exit
    // after their memory is gone, and the worker crashes as it ends.)
    class Borrowed {
    public:
        explicit Borrowed(std::size_t n);
        ~Borrowed();
        Borrowed(const Borrowed &) = delete;
        Borrowed &operator=(const Borrowed &) = delete;
        std::complex<double> *get() const { return array_.get(); }

    private:
        std::size_t n_;
        ComplexArray array_;
    };

    // The n reals of `buffer` become their n/2 + 1 bins.
    static void forward(std::size_t n, std::complex<double> *buffer);
    // The n/2 + 1 bins become n · IDFT, unnormalised as FFTW gives it.
    static void inverse(std::size_t n, std::complex<double> *buffer);
};
