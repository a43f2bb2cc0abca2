#include "FftPlans.h"

#include <fftw3.h>

#include <map>
#include <mutex>

namespace {
struct PlanPair {
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

std::mutex plannerMutex;

// Plans live until the program ends; there are only a handful of lengths.
// The map is never destroyed, so a worker still computing while the program
// exits finds its plans, and the plans stay reachable to the end.
const PlanPair &plansFor(std::size_t n)
{
    static auto *const plans = new std::map<std::size_t, PlanPair>;
    std::lock_guard lock(plannerMutex);
    auto found = plans->find(n);
    if (found != plans->end())
        return found->second;
    // ESTIMATE plans cost next to nothing to make and never touch the arrays,
    // so scratch arrays serve for planning.
    auto *x = fftw_alloc_real(n);
    auto *X = fftw_alloc_complex(n / 2 + 1);
    PlanPair pair;
    const int length = static_cast<int>(n);
    pair.forward = fftw_plan_dft_r2c_1d(length, x, X, FFTW_ESTIMATE);
    pair.inverse = fftw_plan_dft_c2r_1d(length, X, x, FFTW_ESTIMATE);
    fftw_free(x);
    fftw_free(X);
    return plans->emplace(n, pair).first->second;
}
} // namespace

std::size_t FftPlans::powerOfTwoAtLeast(std::size_t n)
{
    std::size_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

void FftPlans::FreeArray::operator()(void *data) const
{
    fftw_free(data);
}

FftPlans::RealArray FftPlans::reals(std::size_t n)
{
    RealArray array(fftw_alloc_real(n));
    std::fill_n(array.get(), n, 0.0);
    return array;
}

FftPlans::ComplexArray FftPlans::spectrum(std::size_t n)
{
    const std::size_t bins = n / 2 + 1;
    ComplexArray array(reinterpret_cast<std::complex<double> *>(fftw_alloc_complex(bins)));
    std::fill_n(array.get(), bins, std::complex<double>());
    return array;
}

void FftPlans::forward(std::size_t n, double *x, std::complex<double> *X)
{
    fftw_execute_dft_r2c(plansFor(n).forward, x, reinterpret_cast<fftw_complex *>(X));
}

void FftPlans::inverse(std::size_t n, std::complex<double> *X, double *x)
{
    fftw_execute_dft_c2r(plansFor(n).inverse, reinterpret_cast<fftw_complex *>(X), x);
}
