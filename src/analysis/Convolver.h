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
    // The same, keeping the spectrum of `other` under `key` for the next call
    // with that key at the same transform length: one filter convolved with
    // the recordings of many positions is transformed once. A key stands for
    // the same samples at every call.
    std::span<const double> withKept(std::span<const double> other, std::size_t key);

private:
    struct Workspace {
        FftPlans::ComplexArray fixed;
        bool fixedReady = false;
        // The zero-padded input, its spectrum, the product and the result in
        // turn, transformed in place.
        FftPlans::ComplexArray work;
    };

    Workspace &workspaceAt(std::size_t n);
    // Puts `input` into the work array's reals, zero-padded to n.
    static void load(Workspace &space, std::size_t n, std::span<const double> input);
    // Multiplies `spectrum` (the work array's own, or a kept one) by the
    // fixed one into the work array and transforms back.
    std::span<const double> finish(Workspace &space, std::size_t n, std::size_t length,
                                   const std::complex<double> *spectrum) const;

    std::span<const double> signal;
    std::map<std::size_t, Workspace> workspaces;
    // Spectra kept by withKept(), by key and transform length.
    std::map<std::pair<std::size_t, std::size_t>, FftPlans::ComplexArray> kept;
};
