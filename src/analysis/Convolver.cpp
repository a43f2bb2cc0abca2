#include "Convolver.h"

#include <algorithm>

std::vector<double> Convolver::with(std::span<const double> other)
{
    if (signal.empty() || other.empty())
        return {};
    const std::size_t length = signal.size() + other.size() - 1;
    const std::size_t n = FftPlans::powerOfTwoAtLeast(length);
    auto x = FftPlans::reals(n);
    std::copy(other.begin(), other.end(), x.get());
    auto product = FftPlans::spectrum(n);
    FftPlans::forward(n, x.get(), product.get());
    const FftPlans::ComplexArray &fixed = spectrumAt(n);
    // FFTW's inverse leaves the factor n in.
    const double scale = 1.0 / static_cast<double>(n);
    for (std::size_t k = 0; k < n / 2 + 1; ++k)
        product[k] *= fixed[k] * scale;
    FftPlans::inverse(n, product.get(), x.get());
    return std::vector<double>(x.get(), x.get() + length);
}

const FftPlans::ComplexArray &Convolver::spectrumAt(std::size_t n)
{
    auto found = spectra.find(n);
    if (found != spectra.end())
        return found->second;
    auto x = FftPlans::reals(n);
    std::copy(signal.begin(), signal.end(), x.get());
    auto spectrum = FftPlans::spectrum(n);
    FftPlans::forward(n, x.get(), spectrum.get());
    return spectra.emplace(n, std::move(spectrum)).first->second;
}
