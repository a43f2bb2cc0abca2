#include "PositionCombiner.h"

#include "FftPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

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

// The arrays one combination works in, made once for both speakers: fresh
// arrays of these sizes cost about as much to map in as a transform, and
// none is zeroed since every value is written before it is read.
struct Workspace {
    explicit Workspace(std::size_t n)
        : n(n), buffer(FftPlans::unfilledSpectrum(n)), seat(FftPlans::unfilledSpectrum(n)),
          power(new double[n / 2 + 1]), seatPower(new double[n / 2 + 1])
    {
    }
    std::size_t bins() const { return n / 2 + 1; }
    std::size_t n;
    FftPlans::ComplexArray buffer;
    // Position 1's own spectrum, to line the combination up with.
    FftPlans::ComplexArray seat;
    // What the positions of one speaker add up to in the frequency domain.
    std::unique_ptr<double[]> power;
    std::vector<Complex> coherent; // empty when not asked for
    double arrival = 0.0;
    // The power and coherent sums are `weights` times the averages; the
    // division is left to the step that reads them, which saves a pass.
    double weights = 0.0;
    // Position 1's power, and the largest of it.
    std::unique_ptr<double[]> seatPower;
    double seatLoudest = 0.0;
};

// h as the n reals of a transform of length n, zero-padded.
void load(const std::vector<float> &h, std::size_t n, Complex *buffer)
{
    double *reals = FftPlans::realsOf(buffer);
    std::copy(h.begin(), h.end(), reals);
    std::fill(reals + h.size(), reals + n, 0.0);
}

// Adds `weight` times the power of `buffer`'s bins to `power` and, where
// `next` is given, loads it in the same pass: bin i is read before the
// samples 2i and 2i + 1 that share its place are written, so the buffer is
// gone through once where adding and loading apart would go twice.
void accumulate(Complex *buffer, std::size_t n, double weight, double *power, const std::vector<float> *next)
{
    const std::size_t bins = n / 2 + 1;
    std::size_t i = 0;
    if (next) {
        double *reals = FftPlans::realsOf(buffer);
        const float *samples = next->data();
        const std::size_t size = next->size(), pairs = size / 2;
        for (; i < pairs; ++i) {
            power[i] += weight * std::norm(buffer[i]);
            reals[2 * i] = samples[2 * i];
            reals[2 * i + 1] = samples[2 * i + 1];
        }
        for (; i < n / 2; ++i) {
            power[i] += weight * std::norm(buffer[i]);
            reals[2 * i] = 2 * i < size ? double(samples[2 * i]) : 0.0;
            reals[2 * i + 1] = 0.0;
        }
    }
    for (; i < bins; ++i)
        power[i] += weight * std::norm(buffer[i]);
}

void average(const std::vector<std::vector<float>> &positions, const PositionCombiner::Method &method, Workspace &work)
{
    const std::size_t n = work.n, bins = n / 2 + 1;
    work.arrival = PositionCombiner::arrival(positions.front());
    const bool coherent = method.coherentBelowHz > 0.0;
    work.coherent.assign(coherent ? bins : 0, Complex());
    work.weights = 0.0;
    double *power = work.power.get(), *seatPower = work.seatPower.get();
    bool loaded = false; // the buffer holds position k's samples already
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::vector<float> &h = positions[k];
        // Position 1 is transformed where it is kept.
        Complex *buffer = k == 0 ? work.seat.get() : work.buffer.get();
        if (!loaded)
            load(h, n, buffer);
        FftPlans::forward(n, buffer);
        const double weight = k == 0 ? method.centralWeight : 1.0;
        work.weights += weight;
        if (k == 0) {
            double loudest = 0.0;
            for (std::size_t i = 0; i < bins; ++i) {
                seatPower[i] = std::norm(buffer[i]);
                power[i] = weight * seatPower[i];
                loudest = std::max(loudest, seatPower[i]);
            }
            work.seatLoudest = loudest;
        } else {
            // The coherent average still needs this position's bins.
            loaded = !coherent && k + 1 < positions.size();
            accumulate(buffer, n, weight, power, loaded ? &positions[k + 1] : nullptr);
        }
        if (coherent) {
            // Undo this position's delay against position 1, so its room
            // modes add in phase with position 1's. Peaks a few samples off
            // matter little: at the highest frequency averaged this way a
            // sample is a fiftieth of a turn.
            if (k == 0)
                std::copy(buffer, buffer + bins, work.buffer.get());
            Complex *aligned = work.buffer.get();
            delayBins(aligned, bins, n, work.arrival - PositionCombiner::arrival(h));
            for (std::size_t i = 0; i < bins; ++i)
                work.coherent[i] += weight * aligned[i];
        }
    }
}

// Calls band(i, low, high) for every bin i from 1 up with the bins low …
// high within 1/fraction of an octave around it, never fewer than i itself.
template <typename Band> void forEachBand(std::size_t count, double fraction, Band band)
{
    const double half = std::exp2(0.5 / fraction);
    std::size_t from = 1, to = 1;
    for (std::size_t i = 1; i < count; ++i) {
        while (double(from) * half < double(i))
            ++from;
        while (to + 1 < count && double(to + 1) <= double(i) * half)
            ++to;
        band(i, std::min(from, i), std::max(to, i));
    }
}

// Turns `values` into their sums from each bin up, in place, so that a
// band's sum is the difference of two of them. The sums run from the top
// bin down: at the top they are then as small as the band itself, while
// summed from the bass up the top octave would vanish in the rounding of
// the bass's total.
void sumFromTop(double *values, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = count; i-- > 0;) {
        sum += values[i];
        values[i] = sum;
    }
}

// The sum of bins low … high, from sumFromTop's sums.
double bandSum(const double *sums, std::size_t count, std::size_t low, std::size_t high)
{
    return high + 1 < count ? sums[low] - sums[high + 1] : sums[low];
}

// The power average smoothed over 1/fraction of an octave around every bin,
// left in the workspace's power.
void smooth(Workspace &work, double fraction)
{
    const std::size_t count = work.bins();
    double *sums = work.power.get(), *means = work.seatPower.get();
    sumFromTop(sums, count);
    means[0] = bandSum(sums, count, 0, 0);
    forEachBand(count, fraction, [&](std::size_t i, std::size_t low, std::size_t high) {
        means[i] = bandSum(sums, count, low, high) / double(high + 1 - low);
    });
    std::swap(work.power, work.seatPower);
}

// The coherent average's power below `hz`, the power average above, joined
// over an octave on a log-frequency raised cosine.
void blendCoherent(Workspace &work, double hz, int rate)
{
    const std::vector<Complex> &coherent = work.coherent;
    if (coherent.empty())
        return;
    double *power = work.power.get();
    const double weights = work.weights;
    const double binHz = double(rate) / double(work.n);
    for (std::size_t i = 0; i < work.bins(); ++i) {
        const double octaves = std::log2(std::max(double(i), 0.5) * binHz / hz);
        if (octaves >= 0.5)
            break;
        const double share = octaves <= -0.5 ? 1.0 : 0.5 + 0.5 * std::cos(pi * (octaves + 0.5));
        power[i] = share * std::norm(coherent[i]) / weights + (1.0 - share) * power[i];
    }
}

// e^z for the minimum phase's quarter of a million bins, where the C
// library's complex exponential costs more than two transforms: the sine
// and cosine from their series on at most an eighth of a turn, after taking
// out whole quarter turns in two parts so the remainder keeps its precision.
// Within 1e-13 of the exact value, far inside the float the result becomes;
// and e^0 is exactly 1, so a correction of nothing changes nothing.
Complex exponential(Complex z)
{
    constexpr double quarterTurnHigh = 1.57079632673412561417; // π/2 to 33 bits
    constexpr double quarterTurnLow = 6.07710050650619224932e-11;
    const double quarters = std::floor(z.imag() * (2.0 / pi) + 0.5);
    const double r = (z.imag() - quarters * quarterTurnHigh) - quarters * quarterTurnLow;
    const double x = r * r, x2 = x * x, x4 = x2 * x2;
    // Estrin's order: the terms pair up, so the chain of dependent steps is
    // three deep instead of six.
    const double sine = r * (((1.0 - x * (1.0 / 6.0)) + x2 * (1.0 / 120.0 - x * (1.0 / 5040.0))) +
                             x4 * ((1.0 / 362880.0 - x * (1.0 / 39916800.0)) + x2 * (1.0 / 6227020800.0)));
    const double cosine =
        ((1.0 - x * 0.5) + x2 * (1.0 / 24.0 - x * (1.0 / 720.0))) +
        x4 * ((1.0 / 40320.0 - x * (1.0 / 3628800.0)) + x2 * (1.0 / 479001600.0 - x * (1.0 / 87178291200.0)));
    const long long quadrant = static_cast<long long>(quarters) & 3; // two's complement: -1 gives 3
    const bool swapped = (quadrant & 1) != 0;
    const double magnitude = std::exp(z.real());
    const double sineSign = (quadrant & 2) != 0 ? -magnitude : magnitude;
    const double cosineSign = ((quadrant + 1) & 2) != 0 ? -magnitude : magnitude;
    return {cosineSign * (swapped ? sine : cosine), sineSign * (swapped ? cosine : sine)};
}

// A correction smoothed over bands many bins wide changes too little from
// one bin to the next to be worth its logarithm and exponential at every
// bin: from the first bin whose band spans `broadBand` bins, they are
// worked out at every `stride`-th bin (and the last) and drawn straight in
// between. On the synthetic room at 96000 this moves the corrected
// response by 0.003 dB rms (under 0.1 dB in any one bin) and its samples
// by at most 2e-5 of its peak; where nothing is corrected it moves nothing.
constexpr std::size_t stride = 8;
constexpr double broadBand = 16.0 * stride;

// The first bin whose band of 1/fraction of an octave spans broadBand bins.
std::size_t broadFrom(double fraction)
{
    return std::size_t(std::ceil(broadBand / (std::exp2(0.5 / fraction) - std::exp2(-0.5 / fraction))));
}

// The bins from `broad` up between every stride-th and the last, drawn on
// the straight line between them.
void fillBetween(Complex *values, std::size_t broad, std::size_t count)
{
    for (std::size_t a = broad; a + 1 < count; a += stride) {
        const std::size_t b = std::min(a + stride, count - 1);
        const Complex from = values[a], step = (values[b] - from) / double(b - a);
        for (std::size_t j = a + 1; j < b; ++j)
            values[j] = from + double(j - a) * step;
    }
}

// What a log magnitude is multiplied by before minimumPhase() takes it:
// the inverse transform's 1/n, and the folding's doubling of the cepstrum
// (done on the input, where it costs no pass of its own).
double cepstrumScale(std::size_t n)
{
    return 2.0 / double(n);
}

// The minimum-phase spectrum whose log magnitude `buffer`'s bins hold (as
// real parts, times cepstrumScale()), through the folded real cepstrum,
// times `times` where given; from the bin `broad` up, exponentials only at
// fillBetween()'s points.
void minimumPhase(std::size_t n, Complex *buffer, const Complex *times, std::size_t broad)
{
    const std::size_t bins = n / 2 + 1;
    FftPlans::inverse(n, buffer);
    double *cepstrum = FftPlans::realsOf(buffer);
    // Only the two ends are not doubled in the folding.
    cepstrum[0] *= 0.5;
    cepstrum[n / 2] *= 0.5;
    std::fill(cepstrum + n / 2 + 1, cepstrum + n, 0.0);
    FftPlans::forward(n, buffer);
    const std::size_t exact = std::min(broad, bins);
    for (std::size_t i = 0; i < exact; ++i)
        buffer[i] = exponential(buffer[i]);
    if (exact < bins) {
        for (std::size_t i = exact; i < bins; i += stride)
            buffer[i] = exponential(buffer[i]);
        if ((bins - 1 - exact) % stride != 0)
            buffer[bins - 1] = exponential(buffer[bins - 1]);
        fillBetween(buffer, exact, bins);
    }
    if (times) {
        // Multiplied out by hand: the library's product checks every
        // result for NaN, which the exponential of a finite value never is.
        for (std::size_t i = 0; i < bins; ++i) {
            const Complex e = buffer[i], t = times[i];
            buffer[i] = Complex(e.real() * t.real() - e.imag() * t.imag(), e.real() * t.imag() + e.imag() * t.real());
        }
    }
}

// The minimum-phase spectrum of the workspace's power average, left in its
// buffer.
void minimumPhase(Workspace &work)
{
    const std::size_t bins = work.bins();
    const double *power = work.power.get();
    const double floor = *std::max_element(power, power + bins) * powerFloor;
    const double scale = 0.5 * cepstrumScale(work.n), weights = work.weights;
    Complex *buffer = work.buffer.get();
    for (std::size_t i = 0; i < bins; ++i)
        buffer[i] = Complex(scale * std::log(std::max(power[i], floor) / weights), 0.0);
    minimumPhase(work.n, buffer, nullptr, bins);
}

// How many samples `spectrum`'s response must be delayed by to line up with
// position 1's, whose spectrum `seat` holds and loses. Their plain cross-
// correlation would follow the room modes, which hold most of the energy
// and whose phase a minimum-phase response does not share, and place the
// pair milliseconds apart; with every bin weighted alike (the phase
// transform) the correlation peaks where the direct sounds meet, as DRC's
// own peak search would see them.
double alignment(const Complex *spectrum, Complex *seat, std::size_t n)
{
    const std::size_t bins = n / 2 + 1;
    double loudest = 0.0;
    for (std::size_t i = 0; i < bins; ++i) {
        seat[i] = std::conj(spectrum[i]) * seat[i];
        loudest = std::max(loudest, std::norm(seat[i]));
    }
    // Bins far below the rest (a band-limited response's empty top) carry
    // no timing and are left out rather than raised to full weight.
    const double floor = loudest * 1e-16;
    for (std::size_t i = 0; i < bins; ++i) {
        const double power = std::norm(seat[i]);
        seat[i] = power > floor ? seat[i] * (1.0 / std::sqrt(power)) : Complex();
    }
    FftPlans::inverse(n, seat);
    const double *correlation = FftPlans::realsOf(seat);
    const std::size_t best = std::size_t(std::max_element(correlation, correlation + n) - correlation);
    // Between samples: a delay of d whole samples and a fraction x makes the
    // phase transform's correlation sin(π(k − d − x)) / (π(k − d − x)), so
    // the peak and its larger neighbour stand in the ratio (1 − x) : x.
    const double peak = correlation[best];
    const double after = correlation[(best + 1) % n], before = correlation[(best + n - 1) % n];
    const double fraction = after >= before ? std::max(after, 0.0) / (peak + std::max(after, 0.0))
                                            : -std::max(before, 0.0) / (peak + std::max(before, 0.0));
    const double whole = best < n / 2 ? double(best) : double(best) - double(n);
    return whole + fraction;
}

// The response in the workspace's buffer as `length` samples.
std::vector<float> responseOf(Workspace &work, std::size_t length)
{
    FftPlans::inverse(work.n, work.buffer.get());
    const double *reals = FftPlans::realsOf(work.buffer.get());
    std::vector<float> out(length);
    const double scale = 1.0 / double(work.n);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<float>(reals[i] * scale);
    return out;
}

// The minimum-phase response in the workspace's buffer, lined up with
// position 1 and cut to `length` samples.
std::vector<float> placed(Workspace &work, std::size_t length)
{
    const std::size_t n = work.n, bins = n / 2 + 1;
    Complex *spectrum = work.buffer.get();
    delayBins(spectrum, bins, n, alignment(spectrum, work.seat.get(), n));
    // The Nyquist bin of a real signal is real; a fractional delay would
    // give it an imaginary part the inverse transform cannot hold.
    spectrum[bins - 1] = Complex(spectrum[bins - 1].real(), 0.0);
    return responseOf(work, length);
}

// Position 1 itself, its power response moved to the average's by a
// minimum-phase filter: its arrival, its excess phase and the time order
// of its reflections stay as they were. The correction is the ratio of the
// two power responses, each smoothed over 1/fraction of an octave (0 for
// none); a band's mean over a band's mean is its sum over its sum, so the
// ratio is taken straight from the running sums, in the same pass as its
// logarithm.
std::vector<float> seatCorrected(Workspace &work, std::size_t length, double fraction)
{
    const std::size_t bins = work.bins();
    double *power = work.power.get(), *seatPower = work.seatPower.get();
    const double floor = work.seatLoudest * powerFloor, weights = work.weights;
    const double scale = 0.5 * cepstrumScale(work.n);
    Complex *buffer = work.buffer.get();
    const auto correction = [&](double sum, double seatSum, std::size_t width) {
        const double ratio = sum / (weights * std::max(seatSum, floor * double(width)));
        return Complex(scale * std::log(std::max(ratio, powerFloor)), 0.0);
    };
    std::size_t broad = bins;
    if (fraction > 0.0) {
        broad = std::min(broadFrom(fraction), bins);
        sumFromTop(power, bins);
        sumFromTop(seatPower, bins);
        buffer[0] = correction(bandSum(power, bins, 0, 0), bandSum(seatPower, bins, 0, 0), 1);
        forEachBand(bins, fraction, [&](std::size_t i, std::size_t low, std::size_t high) {
            if (i < broad || (i - broad) % stride == 0 || i + 1 == bins)
                buffer[i] =
                    correction(bandSum(power, bins, low, high), bandSum(seatPower, bins, low, high), high + 1 - low);
        });
        fillBetween(buffer, broad, bins);
    } else {
        for (std::size_t i = 0; i < bins; ++i)
            buffer[i] = correction(power[i], seatPower[i], 1);
    }
    minimumPhase(work.n, buffer, work.seat.get(), broad);
    return responseOf(work, length);
}

std::vector<float> combineSpeaker(const std::vector<std::vector<float>> &positions, int rate,
                                  const PositionCombiner::Method &method, Workspace &work)
{
    average(positions, method, work);
    blendCoherent(work, method.coherentBelowHz, rate);
    if (method.keepSeatPhase)
        return seatCorrected(work, positions.front().size(), method.smoothingFraction);
    if (method.smoothingFraction > 0.0)
        smooth(work, method.smoothingFraction);
    minimumPhase(work);
    return placed(work, positions.front().size());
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
    // One position is what it is: nothing to average, and no reason to give
    // up its excess phase.
    if (left.size() == 1)
        return CombinedPair{left.front(), right.front()};
    try {
        Workspace work(transformLength(left.front().size()));
        std::vector<float> combinedLeft = combineSpeaker(left, sampleRate, method, work);
        return CombinedPair{std::move(combinedLeft), combineSpeaker(right, sampleRate, method, work)};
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

int PositionCombiner::transformsPerSpeaker(int positions, const Method &method)
{
    // One forward transform per position and three for the minimum phase
    // (cepstrum, back, response); a minimum-phase response of its own needs
    // one more for the cross-correlation that lines it up with position 1.
    if (positions <= 1)
        return 0;
    return positions + (method.keepSeatPhase ? 3 : 4);
}

double PositionCombiner::arrival(const std::vector<float> &response)
{
    return arrivalOf(response.data(), response.size());
}

double PositionCombiner::arrival(const std::vector<double> &response)
{
    return arrivalOf(response.data(), response.size());
}
