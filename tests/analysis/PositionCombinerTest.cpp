#include "analysis/PositionCombiner.h"
#include "analysis/FftPlans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace {

constexpr int rate = 44100;
constexpr std::size_t length = 8192;
using Positions = std::vector<std::vector<float>>;

// A speaker in a small room as a minimum-phase response: the direct sound
// with a damped room mode (its zeros stay inside the unit circle because the
// mode is weak) and one weaker echo. `echoGain` and `echoDelay` make
// positions that differ the way seats do.
std::vector<double> roomAt(double echoGain, std::size_t echoDelay, double gain = 1.0)
{
    const double r = 0.99, w = 2.0 * 3.14159265358979323846 * 300.0 / rate;
    std::vector<double> speaker(length - 800, 0.0);
    for (std::size_t n = 0; n < speaker.size(); ++n)
        speaker[n] = (n == 0 ? 1.0 : 0.0) + 0.01 * std::pow(r, double(n)) * std::sin(w * double(n + 1)) / std::sin(w);
    std::vector<double> h(length, 0.0);
    for (std::size_t n = 0; n < speaker.size(); ++n) {
        h[n + 800] += gain * speaker[n];
        if (n + 800 + echoDelay < length)
            h[n + 800 + echoDelay] += gain * echoGain * speaker[n];
    }
    return h;
}

// A response that is not minimum phase: the tweeter's ring starts before
// its peak, as a band-limited or crossed-over speaker's does.
std::vector<double> preRinging()
{
    std::vector<double> h = roomAt(0.3, 40);
    for (std::size_t k = 1; k < 12; ++k)
        h[800 - k] += 0.2 * std::pow(-0.7, double(k));
    return h;
}

// h delayed by `delay` samples, fractions included, through its spectrum.
std::vector<double> delayed(const std::vector<double> &h, double delay)
{
    const std::size_t n = 2 * length;
    FftPlans::ComplexArray buffer = FftPlans::spectrum(n);
    std::copy(h.begin(), h.end(), FftPlans::realsOf(buffer.get()));
    FftPlans::forward(n, buffer.get());
    for (std::size_t k = 0; k <= n / 2; ++k)
        buffer[k] *= std::polar(1.0, -2.0 * 3.14159265358979323846 * double(k) * delay / double(n));
    buffer[n / 2] = buffer[n / 2].real();
    FftPlans::inverse(n, buffer.get());
    std::vector<double> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = FftPlans::realsOf(buffer.get())[i] / double(n);
    return out;
}

std::vector<float> floats(const std::vector<double> &h)
{
    return std::vector<float>(h.begin(), h.end());
}

double energy(const std::vector<float> &h)
{
    double sum = 0.0;
    for (float v : h)
        sum += double(v) * double(v);
    return sum;
}

double peakOf(const std::vector<float> &h)
{
    double largest = 0.0;
    for (float v : h)
        largest = std::max(largest, std::fabs(double(v)));
    return largest;
}

std::vector<double> powerSpectrum(const std::vector<float> &h)
{
    const std::size_t n = 2 * length;
    FftPlans::ComplexArray buffer = FftPlans::spectrum(n);
    std::copy(h.begin(), h.end(), FftPlans::realsOf(buffer.get()));
    FftPlans::forward(n, buffer.get());
    std::vector<double> power(n / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(buffer[k]);
    return power;
}

// The largest difference in dB between two power spectra, over the bins
// within 40 dB of the loudest (below that a float's rounding dominates) and
// below 20 kHz (a fractional delay cannot keep the Nyquist bin whole).
double largestDbDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    const std::vector<double> pa = powerSpectrum(a), pb = powerSpectrum(b);
    const double loudest = *std::max_element(pa.begin(), pa.end());
    double largest = 0.0;
    for (std::size_t k = 0; k < pa.size() * 20000 / (rate / 2); ++k) {
        if (pa[k] > loudest * 1e-4)
            largest = std::max(largest, std::fabs(10.0 * std::log10(pb[k] / pa[k])));
    }
    return largest;
}

double squaredError(const std::vector<double> &a, const std::vector<float> &b, double lag)
{
    const std::vector<double> moved = delayed(a, lag);
    double sum = 0.0;
    for (std::size_t i = 0; i < length; ++i)
        sum += (moved[i] - double(b[i])) * (moved[i] - double(b[i]));
    return sum;
}

// How many samples later b comes than a: the delay of a that matches b
// best, found by trying (whole samples around the peaks, then a golden
// section between them).
double lagBetween(const std::vector<float> &a, const std::vector<float> &b)
{
    const std::vector<double> from(a.begin(), a.end());
    const auto peak = [](const std::vector<float> &h) {
        return double(
            std::max_element(h.begin(), h.end(), [](float x, float y) { return std::fabs(x) < std::fabs(y); }) -
            h.begin());
    };
    double best = peak(b) - peak(a);
    for (double lag = best - 3.0; lag <= best + 3.0; lag += 1.0)
        best = squaredError(from, b, lag) < squaredError(from, b, best) ? lag : best;
    double low = best - 1.0, high = best + 1.0;
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    while (high - low > 1e-4) {
        const double x1 = high - ratio * (high - low), x2 = low + ratio * (high - low);
        (squaredError(from, b, x1) < squaredError(from, b, x2) ? high : low) =
            squaredError(from, b, x1) < squaredError(from, b, x2) ? x2 : x1;
    }
    return 0.5 * (low + high);
}

// The power in the octave bands from 125 Hz to 16 kHz, in dB.
std::vector<double> octaveLevels(const std::vector<float> &h)
{
    const std::vector<double> power = powerSpectrum(h);
    const double binHz = double(rate) / double(2 * length);
    std::vector<double> levels;
    for (double centre = 125.0; centre <= 16000.0; centre *= 2.0) {
        double sum = 0.0;
        for (std::size_t k = 0; k < power.size(); ++k) {
            const double hz = double(k) * binHz;
            if (hz >= centre / std::sqrt(2.0) && hz < centre * std::sqrt(2.0))
                sum += power[k];
        }
        levels.push_back(10.0 * std::log10(sum));
    }
    return levels;
}

CombinedPair combined(const Positions &left, const Positions &right,
                      const PositionCombiner::Method &method = PositionCombiner::Method())
{
    QString error;
    const std::optional<CombinedPair> pair = PositionCombiner::combine(left, right, rate, method, &error);
    EXPECT_TRUE(pair.has_value()) << error.toStdString();
    return pair.value_or(CombinedPair{});
}

// Quillet's method and the others it can be set to; every promise below
// holds for each, the samples themselves only where the method keeps
// position 1's phase or position 1 is minimum phase.
std::vector<PositionCombiner::Method> methods()
{
    PositionCombiner::Method quillet, weighted, coherent, minimumPhase;
    weighted.centralWeight = 2.0;
    coherent.coherentBelowHz = 150.0;
    minimumPhase.keepSeatPhase = false;
    minimumPhase.smoothingFraction = 0.0;
    return {quillet, weighted, coherent, minimumPhase};
}

TEST(PositionCombinerTest, IdenticalPositionsGiveBackThePosition)
{
    const std::vector<float> minimum = floats(roomAt(0.5, 23));
    const std::vector<float> ringing = floats(preRinging());
    struct Case {
        const char *name;
        std::vector<float> position;
        std::size_t count;
        bool minimumPhase;
    };
    const Case cases[] = {
        {"one position", ringing, 1, false},
        {"two minimum-phase positions", minimum, 2, true},
        {"nine minimum-phase positions", minimum, 9, true},
        {"three positions that ring before their peak", ringing, 3, false},
    };
    for (const PositionCombiner::Method &method : methods()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(method.keepSeatPhase ? "position 1 kept" : "minimum phase");
            const Positions left(c.count, c.position), right(c.count, floats(roomAt(0.2, 51, 0.7)));
            const CombinedPair pair = combined(left, right, method);
            ASSERT_EQ(pair.left.size(), length);
            ASSERT_EQ(pair.right.size(), length);
            const bool sampleForSample = method.keepSeatPhase || c.minimumPhase || c.count == 1;
            // A minimum-phase response made of one that is not lands between
            // samples, and a full-band onset placed there spreads a little
            // past the file's ends.
            const double spread = sampleForSample ? 1.0 : 10.0;
            EXPECT_LT(largestDbDifference(c.position, pair.left), 0.001 * spread);
            EXPECT_NEAR(lagBetween(c.position, pair.left), 0.0, sampleForSample ? 0.01 : 0.05);
            EXPECT_NEAR(energy(pair.left), energy(c.position), 1e-5 * spread * energy(c.position));
            if (sampleForSample) {
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_NEAR(pair.left[i], c.position[i], 1e-6 * peakOf(c.position)) << "sample " << i;
            }
        }
    }
}

TEST(PositionCombinerTest, APureDelayBetweenPositionsIsRemoved)
{
    const std::vector<double> room = roomAt(0.5, 23);
    struct Case {
        const char *name;
        std::vector<double> delays; // of positions 2, 3, … against position 1
    };
    const Case cases[] = {
        {"a fraction of a sample", {0.37}},
        {"whole samples either way", {3.0, -5.0}},
        {"the head moved by a hand's width", {12.6, 31.25, -7.8}},
    };
    for (const PositionCombiner::Method &method : methods()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Positions positions{floats(room)};
            for (double delay : c.delays)
                positions.push_back(floats(delayed(room, delay)));
            const CombinedPair pair = combined(positions, positions, method);
            const std::vector<float> alone =
                combined({floats(room), floats(room)}, {floats(room), floats(room)}, method).left;
            EXPECT_NEAR(lagBetween(floats(room), pair.left), 0.0, 0.01);
            EXPECT_LT(largestDbDifference(alone, pair.left), 0.01);
            double worst = 0.0;
            for (std::size_t i = 0; i < length; ++i)
                worst = std::max(worst, std::fabs(double(pair.left[i]) - double(alone[i])));
            EXPECT_LT(worst, 1e-3 * peakOf(alone));
        }
    }
}

TEST(PositionCombinerTest, TheLevelAndTheLeftRightDelayAreKept)
{
    struct Case {
        const char *name;
        std::vector<double> gains;
        // Reflections of opposite sign at the same delay: a sample average
        // would cancel them and lose their energy.
        bool opposedEchoes;
    };
    const Case cases[] = {
        {"a quieter second position", {1.0, 0.5}, false},
        {"three equal positions", {2.0, 2.0, 2.0}, false},
        {"echoes that cancel in a sample average", {1.0, 1.0}, true},
    };
    for (const PositionCombiner::Method &method : methods()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(method.keepSeatPhase ? "position 1 kept" : "minimum phase");
            Positions left, right;
            std::vector<double> meanPower(8, 0.0);
            double weights = 0.0;
            for (std::size_t k = 0; k < c.gains.size(); ++k)
                weights += k == 0 ? method.centralWeight : 1.0;
            for (std::size_t k = 0; k < c.gains.size(); ++k) {
                const double echo = c.opposedEchoes && k % 2 == 1 ? -0.6 : 0.6;
                left.push_back(floats(roomAt(echo, 37, c.gains[k])));
                right.push_back(floats(delayed(roomAt(echo, 37, c.gains[k]), 7.3)));
                const std::vector<double> levels = octaveLevels(left.back());
                for (std::size_t b = 0; b < levels.size(); ++b)
                    meanPower[b] += (k == 0 ? method.centralWeight : 1.0) * std::pow(10.0, levels[b] / 10.0) / weights;
            }
            const CombinedPair pair = combined(left, right, method);
            const std::vector<double> levels = octaveLevels(pair.left), rightLevels = octaveLevels(pair.right);
            // Position 1's fine structure kept under a smoothed correction
            // cannot follow a comb finer than the smoothing to the last
            // tenth of a dB; a sample average would lose 1.3 dB here.
            const double within = c.opposedEchoes && method.smoothingFraction > 0.0 ? 0.5 : 0.1;
            for (std::size_t b = 0; b < levels.size(); ++b) {
                // A coherent average keeps the mean amplitude, not the power.
                if (125.0 * std::exp2(double(b)) < 2.0 * method.coherentBelowHz)
                    continue;
                EXPECT_NEAR(levels[b], 10.0 * std::log10(meanPower[b]), within) << "octave " << b;
                EXPECT_NEAR(rightLevels[b], levels[b], 0.01) << "octave " << b;
            }
            EXPECT_NEAR(lagBetween(pair.left, pair.right), 7.3, 0.01);
        }
    }
}

TEST(PositionCombinerTest, InputsThatCannotBeCombinedAreRefusedInWords)
{
    const std::vector<float> good = floats(roomAt(0.5, 23));
    std::vector<float> withNan = good, withInfinity = good, shorter(good.begin(), good.end() - 1);
    withNan[1200] = std::numeric_limits<float>::quiet_NaN();
    withInfinity[3] = std::numeric_limits<float>::infinity();
    const std::vector<float> silent(length, 0.0F);
    struct Case {
        const char *name;
        Positions left, right;
        int rate;
        const char *words;
    };
    const Case cases[] = {
        {"no positions", {}, {}, rate, "no positions"},
        {"a right position missing", {good, good}, {good}, rate, "2 left positions but 1 right"},
        {"an empty response", {{}}, {{}}, rate, "empty"},
        {"a shorter position", {good, good}, {good, shorter}, rate, "Position 2's right response has 8191 samples"},
        {"a silent position", {good, silent}, {good, good}, rate, "Position 2's left response is silent"},
        {"a NaN", {good, good, withNan}, {good, good, good}, rate, "Position 3's left response holds a value"},
        {"an infinity", {good}, {withInfinity}, rate, "not a number"},
        {"no rate", {good}, {good}, 0, "not a rate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(PositionCombiner::combine(c.left, c.right, c.rate, &error).has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.words))) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QLatin1Char('.'))) << error.toStdString();
    }
}

} // namespace
