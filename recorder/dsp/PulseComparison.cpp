#include "PulseComparison.h"

#include "SweepDeconvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace {

// A real transform pair of one length, freed on every path out.
class Transform {
public:
    explicit Transform(std::size_t n) : n_(n), time_(fftw_alloc_real(n)), spectrum_(fftw_alloc_complex(n / 2 + 1))
    {
        if (!time_ || !spectrum_) {
            release();
            throw std::bad_alloc();
        }
        const int size = static_cast<int>(n);
        forward_ = fftw_plan_dft_r2c_1d(size, time_, spectrum_, FFTW_ESTIMATE);
        backward_ = fftw_plan_dft_c2r_1d(size, spectrum_, time_, FFTW_ESTIMATE);
        if (!forward_ || !backward_) {
            release();
            throw std::runtime_error("FFTW could not plan the transforms");
        }
    }
    ~Transform() { release(); }
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;

    std::vector<std::complex<double>> spectrum(const std::vector<float> &x)
    {
        std::fill(time_, time_ + n_, 0.0);
        std::copy(x.begin(), x.end(), time_);
        fftw_execute(forward_);
        std::vector<std::complex<double>> s(n_ / 2 + 1);
        for (std::size_t k = 0; k < s.size(); ++k)
            s[k] = {spectrum_[k][0], spectrum_[k][1]};
        return s;
    }

    // The time signal of a spectrum, left in place of the input.
    const double *inverse(const std::vector<std::complex<double>> &s)
    {
        for (std::size_t k = 0; k < s.size(); ++k) {
            spectrum_[k][0] = s[k].real();
            spectrum_[k][1] = s[k].imag();
        }
        fftw_execute(backward_);
        return time_;
    }

private:
    void release()
    {
        if (forward_)
            fftw_destroy_plan(forward_);
        if (backward_)
            fftw_destroy_plan(backward_);
        fftw_free(time_);
        fftw_free(spectrum_);
        forward_ = backward_ = nullptr;
        time_ = nullptr;
        spectrum_ = nullptr;
    }

    std::size_t n_;
    double *time_;
    fftw_complex *spectrum_;
    fftw_plan forward_ = nullptr;
    fftw_plan backward_ = nullptr;
};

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
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        if (hz >= lowHz && hz <= highHz)
            cross[k] = b[k] * std::conj(a[k]);
    }

    const double *correlation = transform.inverse(cross);
    const auto limit = static_cast<std::ptrdiff_t>(std::min(maxLag, earlier.size() - 1));
    std::ptrdiff_t whole = 0;
    double best = -HUGE_VAL;
    for (std::ptrdiff_t l = -limit; l <= limit; ++l) {
        const double v = correlation[static_cast<std::size_t>((l + static_cast<std::ptrdiff_t>(n)) %
                                                              static_cast<std::ptrdiff_t>(n))];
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
        const std::complex<double> c = cross[k] * std::polar(1.0, w * static_cast<double>(whole));
        const double weight = std::abs(c);
        num += weight * w * std::arg(c);
        den += weight * w * w;
    }
    const double fraction = den > 0.0 ? -num / den : 0.0;
    return static_cast<double>(whole) + fraction;
}
