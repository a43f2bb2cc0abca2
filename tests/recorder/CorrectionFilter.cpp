/*
 * Builds the tests' filters as impulse responses and saves a stereo pair as WAV. A filter starts
 * as a delayed unit impulse, and each peaking section then runs over the result of the one before,
 * so their decibel gains add up.
 */
#include "CorrectionFilter.h"

#include "Biquad.h"
#include "SampleFileWriting.h"

#include <cmath>
#include <fstream>
#include <numbers>

std::vector<double> CorrectionFilter::impulseAt(std::size_t at, double gain, std::size_t length)
{
    std::vector<double> h(length, 0.0);
    h[at] = gain;
    return h;
}

std::vector<double> CorrectionFilter::typical(int rate, std::size_t delay, std::size_t length)
{
    // Each section starts from rest and looks only backwards, so every sample before `delay` stays
    // zero.
    std::vector<double> h = impulseAt(delay, 1.0, length);
    // Peaking sections after the audio EQ cookbook, run on the delayed impulse.
    struct Peak {
        double hz, db, q;
    };
    for (const Peak p :
         {Peak{41.0, -9.0, 4.0}, Peak{25.0, 4.0, 1.0}, Peak{3000.0, -3.0, 2.0}, Peak{12000.0, 2.0, 0.7}}) {
        // The gain at the centre is a squared: -9 dB gives a = 0.596 and a gain of 0.355.
        const double a = std::pow(10.0, p.db / 40.0);
        const double w = 2.0 * std::numbers::pi * p.hz / rate;
        const double alpha = std::sin(w) / (2.0 * p.q);
        const double a0 = 1.0 + alpha / a;
        Biquad{(1.0 + alpha * a) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * a) / a0, -2.0 * std::cos(w) / a0,
               (1.0 - alpha / a) / a0}
            .run(h);
    }
    return h;
}

bool CorrectionFilter::write(const char *path, const std::vector<double> &left, const std::vector<double> &right,
                             int rate)
{
    const QByteArray bytes = SampleFileWriting::wav(left, right, rate);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    return static_cast<bool>(out);
}
