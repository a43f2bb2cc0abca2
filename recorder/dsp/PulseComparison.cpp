/*
 * Measures the delay between two copies of a pulse to a fraction of a sample. lag() multiplies
 * their spectra into a cross-spectrum limited to the band, reads the whole samples from its
 * envelope, then fits the phase that remains; the fit relies on the whole part being right.
 * lagAround() starts from a known whole lag, cuts matching stretches with part() and lets lag()
 * find the rest.
 */
#include "PulseComparison.h"

#include "SweepDeconvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace {

// A real forward transform of one length, freed on every path out.
class Transform {
public:
    explicit Transform(std::size_t n) : n_(n), time_(fftw_alloc_real(n)), spectrum_(fftw_alloc_complex(n / 2 + 1))
    {
        // A destructor does not run for an object whose constructor throws, so release() is called
        // by hand. It copes with a half-built object: forward_ is still null here and fftw_free
        // accepts null.
        if (!time_ || !spectrum_) {
            release();
            throw std::bad_alloc();
        }
        const int size = static_cast<int>(n);
        forward_ = fftw_plan_dft_r2c_1d(size, time_, spectrum_, FFTW_ESTIMATE);
        if (!forward_) {
            release();
            throw std::runtime_error("FFTW could not plan the transforms");
        }
    }
    ~Transform() { release(); }
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;

    std::vector<std::complex<double>> spectrum(const std::vector<float> &x)
    {
        // Wipes the previous signal and pads a shorter one with zeros. `x` may hold at most n_
        // samples.
        std::fill(time_, time_ + n_, 0.0);
        std::copy(x.begin(), x.end(), time_);
        fftw_execute(forward_);
        std::vector<std::complex<double>> s(n_ / 2 + 1);
        for (std::size_t k = 0; k < s.size(); ++k)
            s[k] = {spectrum_[k][0], spectrum_[k][1]};
        return s;
    }

private:
    void release()
    {
        if (forward_)
            fftw_destroy_plan(forward_);
        fftw_free(time_);
        fftw_free(spectrum_);
        forward_ = nullptr;
        time_ = nullptr;
        spectrum_ = nullptr;
    }

    std::size_t n_;
    double *time_;
    fftw_complex *spectrum_;
    fftw_plan forward_ = nullptr;
};

// The magnitude of the analytic signal whose spectrum is `oneSided` (bins 0
// to n/2 of a real signal of length n).
std::vector<double> analyticMagnitude(const std::vector<std::complex<double>> &oneSided, std::size_t n)
{
    auto *z = fftw_alloc_complex(n);
    if (!z)
        throw std::bad_alloc();
    fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), z, z, FFTW_BACKWARD, FFTW_ESTIMATE);
    if (!plan) {
        fftw_free(z);
        throw std::runtime_error("FFTW could not plan the transform");
    }
    for (std::size_t k = 0; k < n; ++k) {
        // Doubling the positive frequencies and leaving the negative ones at zero makes the signal
        // analytic, so its magnitude is the envelope. FFTW does not divide by n, so the values
        // suit comparison with each other, not absolute reading.
        const std::complex<double> v = k > 0 && k < oneSided.size() ? 2.0 * oneSided[k] : std::complex<double>();
        z[k][0] = v.real();
        z[k][1] = v.imag();
    }
    fftw_execute(plan);
    std::vector<double> magnitude(n);
    for (std::size_t k = 0; k < n; ++k)
        magnitude[k] = std::hypot(z[k][0], z[k][1]);
    fftw_destroy_plan(plan);
    fftw_free(z);
    return magnitude;
}

} // namespace

double PulseComparison::lag(const std::vector<float> &earlier, const std::vector<float> &later, std::size_t maxLag,
                            int rate, double lowHz, double highHz)
{
    if (earlier.size() != later.size() || earlier.empty())
        throw std::invalid_argument("pulses of different lengths");
    // Zero padding to twice the length keeps the correlation from wrapping.
    const std::size_t n = SweepDeconvolver::fastSize(2 * earlier.size());
    Transform transform(n);
    const auto a = transform.spectrum(earlier);
    const auto b = transform.spectrum(later);
    const double binHz = static_cast<double>(rate) / static_cast<double>(n);
    std::vector<std::complex<double>> cross(a.size());
    // A delay of d samples turns the phase of b by -w d against a, so this product carries exactly
    // that phase and its correlation peaks at +d. Bins outside the band stay zero.
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        if (hz >= lowHz && hz <= highHz)
            cross[k] = b[k] * std::conj(a[k]);
    }

    // The whole samples from the correlation's envelope: in a narrow band
    // the correlation itself swings with the band's centre frequency, and
    // taken at whole samples its largest swing may be a period off.
    const auto envelope = analyticMagnitude(cross, n);
    const auto limit = static_cast<std::ptrdiff_t>(std::min(maxLag, earlier.size() - 1));
    std::ptrdiff_t whole = 0;
    double best = -HUGE_VAL;
    // Negative lags sit at the end of the transform: with n = 4096, lag -2 is read from index
    // 4094. Of equal values the lowest lag stays.
    for (std::ptrdiff_t l = -limit; l <= limit; ++l) {
        const double v =
            envelope[static_cast<std::size_t>((l + static_cast<std::ptrdiff_t>(n)) % static_cast<std::ptrdiff_t>(n))];
        if (v > best) {
            best = v;
            whole = l;
        }
    }

    // What is left after the whole samples turns the cross-spectrum by -w d.
    double num = 0.0, den = 0.0;
    for (std::size_t k = 1; k < cross.size(); ++k) {
        if (cross[k] == std::complex<double>())
            continue;
        const double w = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        // Takes the whole part out first, because std::arg only reaches from -pi to pi and a
        // longer delay would wrap. A true lag of 3.25 with whole = 3 leaves a phase of -0.25 w.
        const std::complex<double> c = cross[k] * std::polar(1.0, w * static_cast<double>(whole));
        const double weight = std::abs(c);
        num += weight * w * std::arg(c);
        den += weight * w * w;
    }
    // The least-squares slope of a line through zero, strong bins counting more. In the example
    // num is -0.25 den, so the fraction is 0.25 and the result 3.25. With no energy in the band
    // den is 0 and the whole part stands alone.
    const double fraction = den > 0.0 ? -num / den : 0.0;
    return static_cast<double>(whole) + fraction;
}

std::vector<float> PulseComparison::part(const std::vector<float> &pulse, std::ptrdiff_t first, std::size_t length)
{
    std::vector<float> p(length, 0.0f);
    for (std::size_t k = 0; k < length; ++k) {
        const std::ptrdiff_t i = first + static_cast<std::ptrdiff_t>(k);
        if (i >= 0 && i < static_cast<std::ptrdiff_t>(pulse.size()))
            p[k] = pulse[static_cast<std::size_t>(i)];
    }
    return p;
}

std::size_t PulseComparison::partLength(int rate)
{
    std::size_t length = 1;
    // The smallest power of two not below this product: 48000 gives 1008, hence 1024 samples.
    while (length < static_cast<std::size_t>(rate) * 21 / 1000)
        length *= 2;
    return length;
}

double PulseComparison::lagAround(const std::vector<float> &earlier, const std::vector<float> &later,
                                  std::size_t earlierAt, std::ptrdiff_t whole, std::size_t length, int rate,
                                  double lowHz, double highHz)
{
    // May be negative: length 1024 and earlierAt 100 give -156, and part() fills the missing
    // samples with zeros.
    const auto first = static_cast<std::ptrdiff_t>(earlierAt) - static_cast<std::ptrdiff_t>(length / 4);
    // Cutting `later` at `whole` further on leaves only a small lag between the parts. The search
    // of two samples either way corrects a `whole` that is slightly off: 10 with a remaining 0.3
    // gives 10.3.
    return static_cast<double>(whole) +
           lag(part(earlier, first, length), part(later, first + whole, length), 2, rate, lowHz, highHz);
}
