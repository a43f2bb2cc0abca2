#include "Convolver.h"

#include <algorithm>

std::span<const double> Convolver::with(std::span<const double> other)
{
    if (signal.empty() || other.empty())
        return {};
    const std::size_t length = signal.size() + other.size() - 1;
    const std::size_t n = FftPlans::powerOfTwoAtLeast(length);
    Workspace &space = workspaceAt(n);
    double *x = space.samples.get();
    std::copy(other.begin(), other.end(), x);
    // The previous call's result fills the array beyond `other`; the padding must be zeros.
    std::fill(x + other.size(), x + n, 0.0);
    std::complex<double> *product = space.product.get();
    FftPlans::forward(n, x, product);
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
    FftPlans::inverse(n, product, x);
    return {x, length};
}

Convolver::Workspace &Convolver::workspaceAt(std::size_t n)
{
    auto found = workspaces.find(n);
    if (found != workspaces.end())
        return found->second;
    Workspace space{FftPlans::spectrum(n), FftPlans::reals(n), FftPlans::spectrum(n)};
    std::copy(signal.begin(), signal.end(), space.samples.get());
    FftPlans::forward(n, space.samples.get(), space.fixed.get());
    return workspaces.emplace(n, std::move(space)).first->second;
}
