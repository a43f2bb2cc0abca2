#pragma once

#include <QPointF>
#include <QVector>

#include <cstddef>
#include <span>
#include <vector>

class FrequencyAmplitudePoints;

// How a loudspeaker, a filter, or both together sound, computed the one way
// every figure on the Results tab is defined: the power spectrum of the
// response around its peak, smoothed over a fraction of an octave (a sixth
// unless the user asks for another) and read at 48 points per octave from
// 20 Hz to 20 kHz.
class ResponseAnalysis {
public:
    // The samples a response is taken over.
    struct Window {
        std::size_t start = 0;
        std::size_t length = 0;
        // Samples at the window's end that fade out (half a Hann window); 0 for none.
        std::size_t fadeLength = 0;
        // Samples at the window's start that fade in (half a Hann window); 0 for none.
        std::size_t fadeInLength = 0;
    };

    // Spread of a deviation curve about its own mean, in dB, so a filter that
    // only changes the overall level scores zero.
    struct Deviation {
        double standardDeviation = 0.0;
        double maximum = 0.0;
        // The mean itself: the level a curve lies above its target.
        double mean = 0.0;
    };

    // The smoothing band is 1/octaveFraction of an octave wide, centred on
    // each display frequency.
    static constexpr int defaultSmoothing = 6;
    static constexpr int smoothingChoices[] = {3, 6, 12, 24};

    // f_i = 20 · 2^(i/48) Hz for i = 0, 1, … while f_i ≤ 20 kHz.
    static const QVector<double> &displayFrequencies();

    // The first sample of largest magnitude; 0 for an empty response.
    static std::size_t peakIndex(std::span<const double> h);
    // 150 ms before the peak to 0.5 s after it, clipped to the response, the
    // first 15 ms faded in (never the last 5 ms before the peak) and the last
    // 50 ms faded out.
    static Window peakWindow(std::size_t length, std::size_t peak, int rate);
    // The smallest power of two at least twice the window and at least 65536.
    static std::size_t transformLength(std::size_t windowLength);

    // Smoothed dB at the display frequencies of h around its peak.
    static QVector<double> response(std::span<const double> h, int rate, int octaveFraction = defaultSmoothing);
    // The same around a peak already found.
    static QVector<double> response(std::span<const double> h, std::size_t peak, int rate,
                                    int octaveFraction = defaultSmoothing);
    // h as its window starts: silent before the window, faded in over its first
    // samples. A prediction convolves this rather than h, so the file's abrupt
    // start, which the measurement's own window fades, is not carried through
    // the filter into the prediction's window unfaded.
    static std::vector<double> leadFaded(std::span<const double> h, int rate);
    // The same over all of h with no fade: a filter on its own.
    static QVector<double> wholeResponse(std::span<const double> h, int rate, int octaveFraction = defaultSmoothing);
    static QVector<double> windowedResponse(std::span<const double> h, const Window &window, int rate,
                                            int octaveFraction = defaultSmoothing);
    // 10·log10 of the mean of power[k] (bins of a length-n transform at `rate`)
    // over f·2^(-1/(2F)) ≤ k·rate/n ≤ f·2^(1/(2F)) for F = octaveFraction, or
    // of the bin nearest f when none lies there.
    static QVector<double> smoothedDecibels(std::span<const double> power, std::size_t n, int rate,
                                            const QVector<double> &frequencies, int octaveFraction = defaultSmoothing);

    // The full linear convolution (length a + b − 1) by FFT.
    static std::vector<double> convolve(std::span<const double> a, std::span<const double> b);

    // Target dB at `frequencies`, linear over log10(f) between the points above
    // 0 Hz and held level beyond the first and last of them; 0 dB with no such point.
    static QVector<double> targetDecibels(const FrequencyAmplitudePoints &points, const QVector<double> &frequencies);

    // D = response − target at the display frequencies from 30 Hz to 16 kHz.
    static Deviation deviation(const QVector<double> &response, const QVector<double> &target);

    // (ms from the peak, amplitude) for the samples from `beforeMs` before the
    // peak to `afterMs` after it, clipped to h.
    static QVector<QPointF> impulsePoints(std::span<const double> h, int rate, double beforeMs, double afterMs);
    static QVector<QPointF> impulsePoints(std::span<const double> h, std::size_t peak, int rate, double beforeMs,
                                          double afterMs);

    // round(seconds · rate), as every window length is defined.
    static std::size_t samplesOf(double seconds, int rate);
};
