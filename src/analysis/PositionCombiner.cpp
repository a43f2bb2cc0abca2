#include "PositionCombiner.h"

#include "FftPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;
// The power average never reaches zero in a measured room, but a synthetic
// or band-limited response can; its logarithm is held this far (200 dB)
// below the loudest bin instead of falling to minus infinity.
constexpr double powerFloor = 1e-20;

QString speakerWord(bool left)
{
    return left ? QStringLiteral("left") : QStringLiteral("right");
}

// The first fault of one speaker's positions, in words; empty when none.
QString faultOf(const std::vector<std::vector<float>> &positions, std::size_t length, bool left)
{
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const QString which = QStringLiteral("position %1's %2 response").arg(k + 1).arg(speakerWord(left));
        const std::vector<float> &h = positions[k];
        if (h.size() != length)
            return which +
                   QStringLiteral(" has %1 samples where position 1's left one has %2").arg(h.size()).arg(length);
        float largest = 0.0F;
        for (float v : h) {
            if (!std::isfinite(v))
                return which + QStringLiteral(" holds a value that is not a number");
            largest = std::max(largest, std::fabs(v));
        }
        if (largest == 0.0F)
            return which + QStringLiteral(" is silent");
    }
    return QString();
}

QString faultOf(const std::vector<std::vector<float>> &left, const std::vector<std::vector<float>> &right,
                int sampleRate)
{
    if (sampleRate <= 0)
        return QStringLiteral("The sampling rate %1 is not a rate.").arg(sampleRate);
    if (left.empty() && right.empty())
        return QStringLiteral("There are no positions to combine.");
    if (left.size() != right.size())
        return QStringLiteral("There are %1 left positions but %2 right ones.").arg(left.size()).arg(right.size());
    const std::size_t length = left.front().size();
    if (length < 2)
        return QStringLiteral("Position 1's left response is empty.");
    for (bool isLeft : {true, false}) {
        const QString fault = faultOf(isLeft ? left : right, length, isLeft);
        if (!fault.isEmpty())
            return fault.left(1).toUpper() + fault.mid(1) + QLatin1Char('.');
    }
    return QString();
}

template <typename Sample> double arrivalOf(const Sample *h, std::size_t n)
{
    if (n == 0)
        return 0.0;
    std::size_t peak = 0;
    double largest = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double magnitude = std::fabs(double(h[i]));
        if (magnitude > largest) {
            largest = magnitude;
            peak = i;
        }
    }
    if (peak == 0 || peak + 1 >= n)
        return double(peak);
    // The parabola through the peak and its neighbours, taken with the
    // peak's sign so a negative peak is refined the same way.
    const double sign = h[peak] < 0 ? -1.0 : 1.0;
    const double a = sign * double(h[peak - 1]), b = sign * double(h[peak]), c = sign * double(h[peak + 1]);
    const double curvature = a - 2.0 * b + c;
    if (curvature >= 0.0)
        return double(peak);
    return double(peak) + std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
}

// e^(-j 2π k delay / n): the bin k of a delay of `delay` samples.
Complex delayBin(std::size_t k, std::size_t n, double delay)
{
    const double phase = -2.0 * pi * double(k) * delay / double(n);
    return {std::cos(phase), std::sin(phase)};
}

// Delays the bins of a length-n transform by `delay` samples. The phase
// steps from bin to bin by one rotation, taken afresh every few hundred
// bins so rounding cannot build up.
void delayBins(Complex *bins, std::size_t count, std::size_t n, double delay)
{
    constexpr std::size_t fresh = 512;
    const Complex step = delayBin(1, n, delay);
    Complex rotation;
    for (std::size_t i = 0; i < count; ++i) {
        rotation = i % fresh == 0 ? delayBin(i, n, delay) : rotation * step;
        bins[i] *= rotation;
    }
}

// What the positions of one speaker add up to in the frequency domain.
struct Averages {
    std::vector<double> power;
    std::vector<Complex> coherent; // empty when not asked for
    // Position 1's own spectrum, to line the combination up with.
    std::vector<Complex> seat;
    double arrival = 0.0;
};

Averages averagesOf(const std::vector<std::vector<float>> &positions, std::size_t n,
                    const PositionCombiner::Method &method)
{
    const std::size_t bins = n / 2 + 1;
    Averages averages;
    averages.power.assign(bins, 0.0);
    averages.arrival = PositionCombiner::arrival(positions.front());
    const bool coherent = method.coherentBelowHz > 0.0 && positions.size() > 1;
    if (coherent)
        averages.coherent.assign(bins, Complex());
    FftPlans::ComplexArray buffer = FftPlans::spectrum(n);
    double weights = 0.0;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::vector<float> &h = positions[k];
        double *reals = FftPlans::realsOf(buffer.get());
        std::copy(h.begin(), h.end(), reals);
        std::fill(reals + h.size(), reals + n, 0.0);
        FftPlans::forward(n, buffer.get());
        if (k == 0)
            averages.seat.assign(buffer.get(), buffer.get() + bins);
        const double weight = k == 0 ? method.centralWeight : 1.0;
        weights += weight;
        for (std::size_t i = 0; i < bins; ++i)
            averages.power[i] += weight * std::norm(buffer[i]);
        if (coherent) {
            // Undo this position's delay against position 1, so its room
            // modes add in phase with position 1's.
            // Peaks a few samples off matter little: at the highest
            // frequency averaged this way a sample is a fiftieth of a turn.
            delayBins(buffer.get(), bins, n, averages.arrival - PositionCombiner::arrival(h));
            for (std::size_t i = 0; i < bins; ++i)
                averages.coherent[i] += weight * buffer[i];
        }
    }
    for (double &p : averages.power)
        p /= weights;
    for (Complex &c : averages.coherent)
        c /= weights;
    return averages;
}

// The power's mean over 1/fraction of an octave around every bin.
void smooth(std::vector<double> &power, double fraction)
{
    std::vector<double> running(power.size() + 1, 0.0);
    for (std::size_t i = 0; i < power.size(); ++i)
        running[i + 1] = running[i] + power[i];
    const double half = std::exp2(0.5 / fraction);
    for (std::size_t i = 1; i < power.size(); ++i) {
        const auto low = std::size_t(std::floor(double(i) / half));
        const auto high = std::min(power.size() - 1, std::size_t(std::ceil(double(i) * half)));
        const std::size_t from = std::max<std::size_t>(1, std::min(low, i));
        const std::size_t to = std::max(high, i);
        power[i] = (running[to + 1] - running[from]) / double(to + 1 - from);
    }
}

// The coherent average's power below `hz`, the power average above, joined
// over an octave on a log-frequency raised cosine.
void blendCoherent(std::vector<double> &power, const std::vector<Complex> &coherent, double hz, std::size_t n, int rate)
{
    if (coherent.empty())
        return;
    const double binHz = double(rate) / double(n);
    for (std::size_t i = 0; i < power.size(); ++i) {
        const double octaves = std::log2(std::max(double(i), 0.5) * binHz / hz);
        if (octaves >= 0.5)
            break;
        const double share = octaves <= -0.5 ? 1.0 : 0.5 + 0.5 * std::cos(pi * (octaves + 0.5));
        power[i] = share * std::norm(coherent[i]) + (1.0 - share) * power[i];
    }
}

// The minimum-phase spectrum of `power` through the folded real cepstrum,
// left in `buffer`.
void minimumPhase(const std::vector<double> &power, std::size_t n, Complex *buffer)
{
    const std::size_t bins = n / 2 + 1;
    const double floor = *std::max_element(power.begin(), power.end()) * powerFloor;
    for (std::size_t i = 0; i < bins; ++i)
        buffer[i] = Complex(0.5 * std::log(std::max(power[i], floor)), 0.0);
    FftPlans::inverse(n, buffer);
    double *cepstrum = FftPlans::realsOf(buffer);
    const double scale = 1.0 / double(n);
    cepstrum[0] *= scale;
    for (std::size_t i = 1; i < n / 2; ++i)
        cepstrum[i] *= 2.0 * scale;
    cepstrum[n / 2] *= scale;
    std::fill(cepstrum + n / 2 + 1, cepstrum + n, 0.0);
    FftPlans::forward(n, buffer);
    for (std::size_t i = 0; i < bins; ++i)
        buffer[i] = std::exp(buffer[i]);
}

// The lag in samples, fractions included, at which the band-limited cross-
// correlation whose spectrum is `cross` (of a length-n transform) is largest,
// refined by Newton's method from the whole-sample lag `start`.
double refinedLag(const std::vector<Complex> &cross, std::size_t n, double start)
{
    double lag = start;
    for (int round = 0; round < 8; ++round) {
        // The correlation's slope and curvature at `lag`, from its spectrum.
        double slope = 0.0, curvature = 0.0;
        const double binRadians = 2.0 * pi / double(n);
        const Complex step = std::polar(1.0, binRadians * lag);
        Complex rotation;
        for (std::size_t i = 0; i < cross.size(); ++i) {
            rotation = i % 512 == 0 ? std::polar(1.0, binRadians * double(i) * lag) : rotation * step;
            const double both = i == 0 || 2 * i == n ? 1.0 : 2.0;
            const Complex term = cross[i] * rotation;
            const double omega = binRadians * double(i);
            slope -= both * omega * term.imag();
            curvature -= both * omega * omega * term.real();
        }
        if (curvature >= 0.0)
            return start;
        const double next = std::clamp(lag - slope / curvature, start - 1.0, start + 1.0);
        if (std::fabs(next - lag) < 1e-9)
            return next;
        lag = next;
    }
    return lag;
}

// How many samples `spectrum`'s response must be delayed by to line up best
// with position 1's: the peak of their cross-correlation. A peak sample
// would do for a response alike in shape, but between a measured response
// and its minimum-phase counterpart the whole waveform says more, and the
// refinement between samples keeps the left/right delay true to a small
// fraction of a sample.
double alignment(const Complex *spectrum, const std::vector<Complex> &seat, std::size_t n, Complex *scratch)
{
    const std::size_t bins = n / 2 + 1;
    std::vector<Complex> cross(bins);
    for (std::size_t i = 0; i < bins; ++i)
        cross[i] = std::conj(spectrum[i]) * seat[i];
    std::copy(cross.begin(), cross.end(), scratch);
    FftPlans::inverse(n, scratch);
    const double *correlation = FftPlans::realsOf(scratch);
    const std::size_t best = std::size_t(std::max_element(correlation, correlation + n) - correlation);
    const double start = best < n / 2 ? double(best) : double(best) - double(n);
    return refinedLag(cross, n, start);
}

// The minimum-phase response of `spectrum`, lined up with position 1 and
// cut to `length` samples.
std::vector<float> placed(Complex *spectrum, const std::vector<Complex> &seat, std::size_t n, std::size_t length)
{
    const std::size_t bins = n / 2 + 1;
    FftPlans::ComplexArray scratch = FftPlans::spectrum(n);
    delayBins(spectrum, bins, n, alignment(spectrum, seat, n, scratch.get()));
    // The Nyquist bin of a real signal is real; a fractional delay would
    // give it an imaginary part the inverse transform cannot hold.
    spectrum[bins - 1] = Complex(spectrum[bins - 1].real(), 0.0);
    FftPlans::inverse(n, spectrum);
    const double *moved = FftPlans::realsOf(spectrum);
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<float>(moved[i] / double(n));
    return out;
}

std::vector<float> combineSpeaker(const std::vector<std::vector<float>> &positions, int rate,
                                  const PositionCombiner::Method &method)
{
    if (positions.size() == 1)
        return positions.front();
    const std::size_t length = positions.front().size();
    const std::size_t n = PositionCombiner::transformLength(length);
    Averages averages = averagesOf(positions, n, method);
    blendCoherent(averages.power, averages.coherent, method.coherentBelowHz, n, rate);
    if (method.smoothingFraction > 0.0)
        smooth(averages.power, method.smoothingFraction);
    FftPlans::ComplexArray buffer = FftPlans::spectrum(n);
    minimumPhase(averages.power, n, buffer.get());
    return placed(buffer.get(), averages.seat, n, length);
}

} // namespace

std::optional<CombinedPair> PositionCombiner::combine(const std::vector<std::vector<float>> &left,
                                                      const std::vector<std::vector<float>> &right, int sampleRate,
                                                      QString *error)
{
    return combine(left, right, sampleRate, Method(), error);
}

std::optional<CombinedPair> PositionCombiner::combine(const std::vector<std::vector<float>> &left,
                                                      const std::vector<std::vector<float>> &right, int sampleRate,
                                                      const Method &method, QString *error)
{
    const QString fault = faultOf(left, right, sampleRate);
    if (!fault.isEmpty()) {
        if (error)
            *error = fault;
        return std::nullopt;
    }
    try {
        return CombinedPair{combineSpeaker(left, sampleRate, method), combineSpeaker(right, sampleRate, method)};
    } catch (const std::bad_alloc &) {
        if (error)
            *error = QStringLiteral("There is not enough memory to combine %1 positions.").arg(left.size());
        return std::nullopt;
    }
}

std::size_t PositionCombiner::transformLength(std::size_t length)
{
    // Twice the response, so the cepstrum of a response that rings to the
    // end of its file does not fold back onto its start.
    return FftPlans::powerOfTwoAtLeast(2 * length);
}

int PositionCombiner::transformsPerSpeaker(int positions, const Method &)
{
    // One forward transform per position, three for the minimum phase, one
    // for the cross-correlation with position 1 and one for the placement.
    return positions <= 1 ? 0 : positions + 5;
}

double PositionCombiner::arrival(const std::vector<float> &response)
{
    return arrivalOf(response.data(), response.size());
}

double PositionCombiner::arrival(const std::vector<double> &response)
{
    return arrivalOf(response.data(), response.size());
}
