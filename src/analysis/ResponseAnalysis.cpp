#include "ResponseAnalysis.h"

#include "Convolver.h"
#include "FftPlans.h"
#include "target/FrequencyAmplitudePoints.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {
// A measurement is band-limited by the sweep's inverse, whose low end rings
// before the peak for tens of milliseconds, and a correction filter measured
// through adds pre-response of its own: cutting either off tilts the bass by
// a dB or more. The window reaches far enough back to take all of it in (the
// recorder keeps 100 ms before time zero, and a filter's delay adds to that),
// and fades in over its first samples so the cut at the file's start leaves
// no ripple of its own.
constexpr double preRollSeconds = 0.15;
constexpr double fadeInSeconds = 0.015;
// The lead-in of the direct sound just before its peak is never faded, even
// where the file's start leaves the window no room for the whole fade.
constexpr double unfadedLeadSeconds = 0.005;
constexpr double windowSeconds = 0.5;
constexpr double fadeSeconds = 0.05;
constexpr std::size_t minimumTransform = 65536;
constexpr double deviationLow = 30.0;
constexpr double deviationHigh = 16000.0;
// What a bin of exactly zero power reads as: far below anything audible, yet
// a number a plot and a CSV file can take.
constexpr double silenceDecibels = -300.0;

// Half a Hann window rising from 0 at samples[0] towards 1 after the last.
void fadeIn(double *samples, std::size_t length)
{
    for (std::size_t j = 0; j < length; ++j)
        samples[j] *= 0.5 * (1.0 - std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(length)));
}

} // namespace

std::size_t ResponseAnalysis::samplesOf(double seconds, int rate)
{
    return static_cast<std::size_t>(std::llround(seconds * rate));
}

const QVector<double> &ResponseAnalysis::displayFrequencies()
{
    static const QVector<double> frequencies = [] {
        QVector<double> list;
        for (int i = 0;; ++i) {
            const double f = 20.0 * std::exp2(i / 48.0);
            if (f > 20000.0)
                break;
            list.append(f);
        }
        return list;
    }();
    return frequencies;
}

std::size_t ResponseAnalysis::peakIndex(std::span<const double> h)
{
    // The largest magnitude first, then its first place: two plain passes
    // run faster than one that tracks the place as it goes.
    double largest = 0.0;
    for (const double value : h)
        largest = std::max(largest, std::abs(value));
    for (std::size_t i = 0; i < h.size(); ++i) {
        if (std::abs(h[i]) == largest)
            return i;
    }
    return 0;
}

ResponseAnalysis::Window ResponseAnalysis::peakWindow(std::size_t length, std::size_t peak, int rate)
{
    const std::size_t before = samplesOf(preRollSeconds, rate);
    const std::size_t after = samplesOf(windowSeconds, rate);
    Window window;
    window.start = peak > before ? peak - before : 0;
    const std::size_t end = std::min(length, peak + after);
    window.length = end > window.start ? end - window.start : 0;
    const std::size_t lead = window.length == 0 ? 0 : std::min(peak, end) - window.start;
    const std::size_t unfaded = samplesOf(unfadedLeadSeconds, rate);
    window.fadeInLength = lead > unfaded ? std::min(samplesOf(fadeInSeconds, rate), lead - unfaded) : 0;
    window.fadeLength = std::min(window.length - window.fadeInLength, samplesOf(fadeSeconds, rate));
    return window;
}

std::size_t ResponseAnalysis::transformLength(std::size_t windowLength)
{
    return std::max(minimumTransform, FftPlans::powerOfTwoAtLeast(2 * windowLength));
}

QVector<double> ResponseAnalysis::response(std::span<const double> h, int rate, int octaveFraction)
{
    return response(h, peakIndex(h), rate, octaveFraction);
}

QVector<double> ResponseAnalysis::response(std::span<const double> h, std::size_t peak, int rate, int octaveFraction)
{
    return windowedResponse(h, peakWindow(h.size(), peak, rate), rate, octaveFraction);
}

QVector<double> ResponseAnalysis::wholeResponse(std::span<const double> h, int rate, int octaveFraction)
{
    return windowedResponse(h, Window{0, h.size(), 0, 0}, rate, octaveFraction);
}

std::vector<double> ResponseAnalysis::leadFaded(std::span<const double> h, int rate)
{
    std::vector<double> faded(h.begin(), h.end());
    const Window window = peakWindow(h.size(), peakIndex(h), rate);
    std::fill_n(faded.begin(), window.start, 0.0);
    fadeIn(faded.data() + window.start, window.fadeInLength);
    return faded;
}

QVector<double> ResponseAnalysis::windowedResponse(std::span<const double> h, const Window &window, int rate,
                                                   int octaveFraction)
{
    const std::size_t n = transformLength(window.length);
    const FftPlans::Borrowed array(n);
    std::complex<double> *spectrum = array.get();
    double *input = FftPlans::realsOf(spectrum);
    std::copy_n(h.begin() + static_cast<std::ptrdiff_t>(window.start), window.length, input);
    std::fill(input + window.length, input + n, 0.0);
    // The fade-in rises from 0 at the window's first sample towards 1, the
    // fade-out runs from 1 at its first sample down towards 0 after its last,
    // so the window starts and ends without a step that would ripple the spectrum.
    fadeIn(input, window.fadeInLength);
    const std::size_t fadeStart = window.length - window.fadeLength;
    for (std::size_t j = 0; j < window.fadeLength; ++j)
        input[fadeStart + j] *=
            0.5 * (1.0 + std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(window.fadeLength)));
    FftPlans::forward(n, spectrum);
    // The power goes into the same array: the k-th double lies in bin k/2,
    // which is read before it is written over, as k/2 ≤ k.
    double *power = input;
    const std::size_t bins = n / 2 + 1;
    for (std::size_t k = 0; k < bins; ++k) {
        const double re = spectrum[k].real(), im = spectrum[k].imag();
        power[k] = re * re + im * im;
    }
    return smoothedDecibels({power, bins}, n, rate, displayFrequencies(), octaveFraction);
}

QVector<double> ResponseAnalysis::smoothedDecibels(std::span<const double> power, std::size_t n, int rate,
                                                   const QVector<double> &frequencies, int octaveFraction)
{
    const double binWidth = static_cast<double>(rate) / static_cast<double>(n);
    const auto lastBin = static_cast<long long>(power.size()) - 1;
    const double halfBand = 1.0 / (2.0 * std::max(1, octaveFraction));
    const double lowFactor = std::exp2(-halfBand);
    const double highFactor = std::exp2(halfBand);
    QVector<double> decibels;
    decibels.reserve(frequencies.size());
    for (const double f : frequencies) {
        const double low = f * lowFactor;
        const double high = f * highFactor;
        // The first and last bins whose centre k·rate/n lies in [low, high],
        // tested with the same product the band is defined by.
        long long first = static_cast<long long>(std::ceil(low / binWidth));
        while (first > 0 && static_cast<double>(first - 1) * binWidth >= low)
            --first;
        while (static_cast<double>(first) * binWidth < low)
            ++first;
        long long last = static_cast<long long>(std::floor(high / binWidth));
        while (static_cast<double>(last + 1) * binWidth <= high)
            ++last;
        while (last >= 0 && static_cast<double>(last) * binWidth > high)
            --last;
        first = std::max(first, 0LL);
        last = std::min(last, lastBin);
        double mean = 0.0;
        if (first <= last) {
            // Four running sums side by side: one alone waits on each addition
            // before the next, and the bands high up span thousands of bins.
            const double *bins = power.data() + first;
            const auto count = static_cast<std::size_t>(last - first + 1);
            double sums[4] = {0.0, 0.0, 0.0, 0.0};
            std::size_t k = 0;
            for (; k + 4 <= count; k += 4) {
                sums[0] += bins[k];
                sums[1] += bins[k + 1];
                sums[2] += bins[k + 2];
                sums[3] += bins[k + 3];
            }
            for (; k < count; ++k)
                sums[0] += bins[k];
            mean = ((sums[0] + sums[1]) + (sums[2] + sums[3])) / static_cast<double>(count);
        } else {
            const long long nearest = std::clamp(std::llround(f / binWidth), 0LL, lastBin);
            mean = power[static_cast<std::size_t>(nearest)];
        }
        decibels.append(mean > 0.0 ? 10.0 * std::log10(mean) : silenceDecibels);
    }
    return decibels;
}

std::vector<double> ResponseAnalysis::convolve(std::span<const double> a, std::span<const double> b)
{
    Convolver convolver(a);
    const std::span<const double> result = convolver.with(b);
    return {result.begin(), result.end()};
}

QVector<double> ResponseAnalysis::targetDecibels(const FrequencyAmplitudePoints &points,
                                                 const QVector<double> &frequencies)
{
    std::vector<std::pair<double, double>> logPoints;
    for (const auto &point : points.getPoints()) {
        if (point->getFrequency() > 0.0)
            logPoints.emplace_back(std::log10(point->getFrequency()), point->getAmplitude());
    }
    // The set orders by whole hertz only; interpolation needs the true order.
    std::stable_sort(logPoints.begin(), logPoints.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QVector<double> decibels;
    decibels.reserve(frequencies.size());
    for (const double f : frequencies) {
        if (logPoints.empty()) {
            decibels.append(0.0);
            continue;
        }
        const double x = std::log10(f);
        if (x <= logPoints.front().first) {
            decibels.append(logPoints.front().second);
            continue;
        }
        if (x >= logPoints.back().first) {
            decibels.append(logPoints.back().second);
            continue;
        }
        const auto upper = std::upper_bound(logPoints.begin(), logPoints.end(), x,
                                            [](double value, const auto &point) { return value < point.first; });
        const auto lower = upper - 1;
        const double span = upper->first - lower->first;
        const double t = span > 0.0 ? (x - lower->first) / span : 1.0;
        decibels.append(lower->second + t * (upper->second - lower->second));
    }
    return decibels;
}

ResponseAnalysis::Deviation ResponseAnalysis::deviation(const QVector<double> &response, const QVector<double> &target)
{
    const QVector<double> &frequencies = displayFrequencies();
    std::vector<double> d;
    for (qsizetype i = 0; i < frequencies.size() && i < response.size() && i < target.size(); ++i) {
        if (frequencies[i] >= deviationLow && frequencies[i] <= deviationHigh)
            d.push_back(response[i] - target[i]);
    }
    if (d.empty())
        return {};
    double mean = 0.0;
    for (const double value : d)
        mean += value;
    mean /= static_cast<double>(d.size());
    double squares = 0.0;
    double maximum = 0.0;
    for (const double value : d) {
        squares += (value - mean) * (value - mean);
        maximum = std::max(maximum, std::abs(value - mean));
    }
    return {std::sqrt(squares / static_cast<double>(d.size())), maximum, mean};
}

QVector<QPointF> ResponseAnalysis::impulsePoints(std::span<const double> h, int rate, double beforeMs, double afterMs)
{
    return impulsePoints(h, peakIndex(h), rate, beforeMs, afterMs);
}

QVector<QPointF> ResponseAnalysis::impulsePoints(std::span<const double> h, std::size_t peak, int rate, double beforeMs,
                                                 double afterMs)
{
    QVector<QPointF> points;
    if (h.empty())
        return points;
    const std::size_t before = samplesOf(beforeMs / 1000.0, rate);
    const std::size_t after = samplesOf(afterMs / 1000.0, rate);
    const std::size_t first = peak > before ? peak - before : 0;
    const std::size_t last = std::min(h.size() - 1, peak + after);
    points.reserve(static_cast<qsizetype>(last - first + 1));
    for (std::size_t i = first; i <= last; ++i) {
        const double ms = (static_cast<double>(i) - static_cast<double>(peak)) * 1000.0 / rate;
        points.append({ms, h[i]});
    }
    return points;
}
