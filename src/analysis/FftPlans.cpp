#include "FftPlans.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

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
    // ESTIMATE plans cost next to nothing to make and never touch the array,
    // so a scratch array serves for planning.
    fftw_complex *bins = fftw_alloc_complex(n / 2 + 1);
    if (!bins)
        throw std::bad_alloc();
    double *reals = reinterpret_cast<double *>(bins);
    PlanPair pair;
    const int length = static_cast<int>(n);
    pair.forward = fftw_plan_dft_r2c_1d(length, reals, bins, FFTW_ESTIMATE);
    pair.inverse = fftw_plan_dft_c2r_1d(length, bins, reals, FFTW_ESTIMATE);
    fftw_free(bins);
    // FFTW gives no plan when it runs out of memory making one.
    if (!pair.forward || !pair.inverse) {
        for (fftw_plan plan : {pair.forward, pair.inverse}) {
            if (plan)
                fftw_destroy_plan(plan);
        }
        throw std::bad_alloc();
    }
    return plans->emplace(n, pair).first->second;
}
// Lent arrays waiting for their next transform, a few of each length: as
// many as threads compute at once. Never destroyed, as the plans are not.
std::mutex poolMutex;
constexpr std::size_t keptPerLength = 4;

std::multimap<std::size_t, FftPlans::ComplexArray> &pool()
{
    static auto *const arrays = new std::multimap<std::size_t, FftPlans::ComplexArray>;
    return *arrays;
}
} // namespace

FftPlans::Borrowed::Borrowed(std::size_t n) : n_(n)
{
    {
        std::lock_guard lock(poolMutex);
        auto &arrays = pool();
        if (auto found = arrays.find(n); found != arrays.end()) {
            array_ = std::move(found->second);
            arrays.erase(found);
        }
    }
    if (!array_)
        array_ = unfilledSpectrum(n);
}

FftPlans::Borrowed::~Borrowed()
{
    if (!array_)
        return;
    std::lock_guard lock(poolMutex);
    auto &arrays = pool();
    if (arrays.count(n_) >= keptPerLength)
        return;
    try {
        arrays.emplace(n_, std::move(array_));
    } catch (const std::bad_alloc &) {
        // No room to keep it: it is freed with this object instead.
    }
}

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

FftPlans::ComplexArray FftPlans::spectrum(std::size_t n)
{
    ComplexArray array = unfilledSpectrum(n);
    std::fill_n(array.get(), n / 2 + 1, std::complex<double>());
    return array;
}

FftPlans::ComplexArray FftPlans::unfilledSpectrum(std::size_t n)
{
    ComplexArray array(reinterpret_cast<std::complex<double> *>(fftw_alloc_complex(n / 2 + 1)));
    if (!array)
        throw std::bad_alloc();
    return array;
}

void FftPlans::forward(std::size_t n, std::complex<double> *buffer)
{
    auto *bins = reinterpret_cast<fftw_complex *>(buffer);
    fftw_execute_dft_r2c(plansFor(n).forward, reinterpret_cast<double *>(bins), bins);
}

void FftPlans::inverse(std::size_t n, std::complex<double> *buffer)
{
    auto *bins = reinterpret_cast<fftw_complex *>(buffer);
    fftw_execute_dft_c2r(plansFor(n).inverse, bins, reinterpret_cast<double *>(bins));
}
