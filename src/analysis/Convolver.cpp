#include "Convolver.h"

#include <algorithm>

void Convolver::use(std::span<const double> newSignal)
{
    signal = newSignal;
    for (auto &[n, space] : workspaces)
        space.fixedReady = false;
}

std::span<const double> Convolver::with(std::span<const double> other)
{
    if (signal.empty() || other.empty())
        return {};
    const std::size_t length = signal.size() + other.size() - 1;
    const std::size_t n = FftPlans::powerOfTwoAtLeast(length);
    Workspace &space = workspaceAt(n);
    load(space, other);
    std::complex<double> *product = space.product.get();
    FftPlans::forward(n, space.samples.get(), product);
    const std::complex<double> *fixed = space.fixed.get();
    // FFTW's inverse leaves the factor n in. The product is written out by
    // hand: std::complex's operator* takes a slow path that guards against
    // infinities, which finite samples never give.
    const double scale = 1.0 / static_cast<double>(n);
    for (std::size_t k = 0; k < n / 2 + 1; ++k) {
        const double a = product[k].real(), b = product[k].imag();
        const double c = fixed[k].real() * scale, d = fixed[k].imag() * scale;
        product[k] = {a * c - b * d, a * d + b * c};
    }
    FftPlans::inverse(n, product, space.result.get());
    return {space.result.get(), length};
}

Convolver::Workspace &Convolver::workspaceAt(std::size_t n)
{
    auto found = workspaces.find(n);
    if (found == workspaces.end())
        found = workspaces
                    .emplace(n, Workspace{FftPlans::spectrum(n), false, FftPlans::reals(n), 0, FftPlans::spectrum(n),
                                          FftPlans::reals(n)})
                    .first;
    Workspace &space = found->second;
    if (!space.fixedReady) {
        load(space, signal);
        FftPlans::forward(n, space.samples.get(), space.fixed.get());
        space.fixedReady = true;
    }
    return space;
}

void Convolver::load(Workspace &space, std::span<const double> input)
{
    double *x = space.samples.get();
    std::copy(input.begin(), input.end(), x);
    if (space.filled > input.size())
        std::fill(x + input.size(), x + space.filled, 0.0);
    space.filled = input.size();
}
