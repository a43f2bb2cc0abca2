/*
 * Works in the frequency domain: bins inside the band get a magnitude and a pseudo-random phase,
 * one inverse real transform turns them into a full period, and a last pass scales it to the
 * wanted peak. The buffers and the generator's state belong to the call, so nothing carries over
 * between calls.
 */
#include "PinkNoise.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

std::vector<float> PinkNoise::loop(int rate, double lowHz, double highHz, double peak, std::size_t length)
{
    // The negated comparisons also turn away NaN, which `lowHz <= 0.0` would let through.
    if (rate <= 0 || length < 16 || !(lowHz > 0.0) || !(highHz > lowHz))
        throw std::invalid_argument("pink noise parameters out of range");
    const std::size_t bins = length / 2 + 1;
    fftw_complex *spectrum = fftw_alloc_complex(bins);
    double *time = fftw_alloc_real(length);
    if (!spectrum || !time) {
        fftw_free(spectrum);
        fftw_free(time);
        throw std::bad_alloc();
    }
    // Whole bins only, so the noise is periodic in `length`; random phases
    // from a fixed seed, and an amplitude falling as 1/sqrt(f).
    std::uint64_t state = 0x5EEDF00DULL;
    const auto uniform = [&state] {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) / 9007199254740992.0;
    };
    const double binHz = static_cast<double>(rate) / static_cast<double>(length);
    for (std::size_t k = 0; k < bins; ++k) {
        const double f = static_cast<double>(k) * binHz;
        // Drawn for silent bins too, so a bin's phase depends on its index alone and not on the
        // band.
        const double phase = 2.0 * std::numbers::pi * uniform();
        const double amplitude = f >= lowHz && f <= highHz && k != length / 2 ? 1.0 / std::sqrt(f) : 0.0;
        spectrum[k][0] = amplitude * std::cos(phase);
        spectrum[k][1] = amplitude * std::sin(phase);
    }
    const fftw_plan plan = fftw_plan_dft_c2r_1d(static_cast<int>(length), spectrum, time, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    double largest = 0.0;
    for (std::size_t n = 0; n < length; ++n)
        largest = std::max(largest, std::fabs(time[n]));
    std::vector<float> samples(length);
    // A band that falls between two bins leaves only zeros: 16 samples at 48000 Hz put the bins
    // 3000 Hz apart, so 100 to 200 Hz gives silence, not a division by zero.
    for (std::size_t n = 0; n < length; ++n)
        samples[n] = static_cast<float>(largest > 0.0 ? time[n] * peak / largest : 0.0);
    fftw_free(spectrum);
    fftw_free(time);
    return samples;
}
