/*
 * Convolves one fixed signal with many others by multiplying spectra. Each transform size has a
 * workspace that holds the fixed signal's spectrum and a work array, which serves in turn as
 * input, product and result. A returned span therefore points into that array and holds only until
 * the next convolution of the same size.
 */
#include "Convolver.h"

#include <algorithm>

void Convolver::use(std::span<const double> newSignal)
{
    signal = newSignal;
    // Only the fixed signal's spectra go stale; those in kept belong to the other inputs and stay
    // valid.
    for (auto &[n, space] : workspaces)
        space.fixedReady = false;
}

std::span<const double> Convolver::with(std::span<const double> other)
{
    if (signal.empty() || other.empty())
        return {};
    // Full linear convolution: 3 and 2 samples give 4. A transform shorter than this would wrap
    // the tail onto the start.
    const std::size_t length = signal.size() + other.size() - 1;
    const std::size_t n = FftPlans::powerOfTwoAtLeast(length);
    // Must come before load, since preparing the fixed spectrum overwrites the work array.
    Workspace &space = workspaceAt(n);
    load(space, n, other);
    FftPlans::forward(n, space.work.get());
    return finish(space, n, length, space.work.get());
}

std::span<const double> Convolver::withKept(std::span<const double> other, std::size_t key)
{
    if (signal.empty() || other.empty())
        return {};
    const std::size_t length = signal.size() + other.size() - 1;
    const std::size_t n = FftPlans::powerOfTwoAtLeast(length);
    Workspace &space = workspaceAt(n);
    // On a hit the samples of other are not looked at, only their count, so a key must keep
    // standing for the same samples.
    auto found = kept.find({key, n});
    if (found == kept.end()) {
        load(space, n, other);
        FftPlans::forward(n, space.work.get());
        found = kept.emplace(std::pair{key, n}, FftPlans::spectrum(n)).first;
        // Copied out because finish overwrites the work array with the product.
        std::copy_n(space.work.get(), n / 2 + 1, found->second.get());
    }
    return finish(space, n, length, found->second.get());
}

std::span<const double> Convolver::finish(Workspace &space, std::size_t n, std::size_t length,
                                          const std::complex<double> *spectrum) const
{
    std::complex<double> *product = space.work.get();
    const std::complex<double> *fixed = space.fixed.get();
    // FFTW's inverse leaves the factor n in. The product is written out by
    // hand: std::complex's operator* takes a slow path that guards against
    // infinities, which finite samples never give.
    const double scale = 1.0 / static_cast<double>(n);
    // A real signal's spectrum is settled by n / 2 + 1 bins, 5 for n = 8. spectrum may be the work
    // array itself, so each bin is read before it is written.
    for (std::size_t k = 0; k < n / 2 + 1; ++k) {
        const double a = spectrum[k].real(), b = spectrum[k].imag();
        const double c = fixed[k].real() * scale, d = fixed[k].imag() * scale;
        product[k] = {a * c - b * d, a * d + b * c};
    }
    FftPlans::inverse(n, product);
    return {FftPlans::realsOf(product), length};
}

Convolver::Workspace &Convolver::workspaceAt(std::size_t n)
{
    auto found = workspaces.find(n);
    if (found == workspaces.end())
        found = workspaces.emplace(n, Workspace{FftPlans::spectrum(n), false, FftPlans::spectrum(n)}).first;
    Workspace &space = found->second;
    if (!space.fixedReady) {
        load(space, n, signal);
        FftPlans::forward(n, space.work.get());
        std::copy_n(space.work.get(), n / 2 + 1, space.fixed.get());
        space.fixedReady = true;
    }
    return space;
}

void Convolver::load(Workspace &space, std::size_t n, std::span<const double> input)
{
    // The last result fills the whole array, so all the padding is cleared.
    double *x = FftPlans::realsOf(space.work.get());
    std::copy(input.begin(), input.end(), x);
    std::fill(x + input.size(), x + n, 0.0);
}
