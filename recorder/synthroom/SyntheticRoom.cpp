#include "SyntheticRoom.h"

#include <array>
#include <cstdint>

namespace {

constexpr double pi = 3.14159265358979323846;

// splitmix64: tiny, fast and identical everywhere.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state(seed) {}
    // Uniform in [-1, 1).
    double next()
    {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state;
};

// Power series instead of std::exp / std::sin / std::cos, whose last bit
// differs between C libraries. Arguments here are small (|x| <= 1 for exp, a
// fraction of a turn for the sinusoids), where forty terms are exact to double
// precision.
double seriesExp(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term = term * x / k;
        sum += term;
    }
    return sum;
}

void seriesCosSin(double x, double &c, double &s)
{
    c = 0.0;
    s = 0.0;
    double term = 1.0; // x^k / k!
    for (int k = 0; k < 40; ++k) {
        switch (k % 4) {
        case 0:
            c += term;
            break;
        case 1:
            s += term;
            break;
        case 2:
            c -= term;
            break;
        default:
            s -= term;
            break;
        }
        term = term * x / (k + 1);
    }
}

// exp(-1 / (seconds * rate)): the per-sample factor of a decay with time
// constant `seconds`.
double decayPerSample(double seconds, int rate)
{
    return seriesExp(-1.0 / (seconds * rate));
}

std::size_t samplesOf(double seconds, int rate)
{
    return static_cast<std::size_t>(seconds * rate + 0.5);
}

struct Reflection {
    double delaySeconds;
    double gain;
};

struct Mode {
    double frequency;
    double decaySeconds;
    double gain;
};

struct Room {
    std::uint64_t seed;
    std::array<Reflection, 6> reflections;
    std::array<Mode, 4> modes;
    double tailGain;
    double tailDecaySeconds;
};

// Two rooms alike in kind: the right speaker stands nearer a side wall.
constexpr Room leftRoom{
    0x51A7E5EEDULL,
    {{{0.0021, -0.34}, {0.0037, 0.27}, {0.0053, -0.21}, {0.0089, 0.17}, {0.0124, -0.12}, {0.0170, 0.09}}},
    {{{41.0, 0.22, 0.045}, {67.0, 0.18, -0.035}, {94.0, 0.15, 0.030}, {131.0, 0.11, -0.022}}},
    0.035,
    0.075};
constexpr Room rightRoom{
    0x0DDBA11ULL,
    {{{0.0016, 0.31}, {0.0044, -0.29}, {0.0061, 0.19}, {0.0078, -0.16}, {0.0139, 0.13}, {0.0191, -0.08}}},
    {{{43.0, 0.24, -0.040}, {64.0, 0.17, 0.038}, {97.0, 0.14, -0.027}, {126.0, 0.12, 0.025}}},
    0.032,
    0.070};

} // namespace

std::size_t SyntheticRoom::defaultLength(int rate)
{
    const double wanted = 2.7 * rate;
    std::size_t length = 1;
    while (static_cast<double>(length) < wanted)
        length *= 2;
    return length;
}

std::size_t SyntheticRoom::directSoundSample(int rate)
{
    return samplesOf(0.05, rate);
}

std::size_t SyntheticRoom::rightDelaySamples(int rate)
{
    const std::size_t delay = samplesOf(0.00016, rate);
    return delay < 3 ? 3 : delay;
}

std::vector<float> SyntheticRoom::impulseResponse(Channel channel, int rate, std::size_t length)
{
    const Room &room = channel == Channel::Left ? leftRoom : rightRoom;
    const std::size_t start = directSoundSample(rate) + (channel == Channel::Right ? rightDelaySamples(rate) : 0);
    // Work on the full response, so that a cut one is a prefix of it.
    const std::size_t full = length > defaultLength(rate) ? length : defaultLength(rate);
    std::vector<double> response(full, 0.0);

    // Direct sound: the impulse, followed by a brief ring of the tweeter.
    response[start] = 1.0;
    {
        double c = 0.0, s = 0.0;
        seriesCosSin(2.0 * pi * 3100.0 / rate, c, s);
        const double decay = decayPerSample(0.0004, rate);
        double re = 1.0, im = 0.0, envelope = 0.25;
        for (std::size_t n = start + 1; n < full && n < start + samplesOf(0.004, rate); ++n) {
            const double nextRe = re * c - im * s;
            im = im * c + re * s;
            re = nextRe;
            envelope *= decay;
            response[n] -= envelope * im;
        }
    }

    for (const Reflection &reflection : room.reflections) {
        const std::size_t at = start + samplesOf(reflection.delaySeconds, rate);
        if (at < full)
            response[at] += reflection.gain;
    }

    // Room modes: damped sinusoids starting from zero with the direct sound.
    for (const Mode &mode : room.modes) {
        double c = 0.0, s = 0.0;
        seriesCosSin(2.0 * pi * mode.frequency / rate, c, s);
        const double decay = decayPerSample(mode.decaySeconds, rate);
        double re = 1.0, im = 0.0, envelope = mode.gain;
        for (std::size_t n = start; n < full; ++n) {
            response[n] += envelope * im;
            const double nextRe = re * c - im * s;
            im = im * c + re * s;
            re = nextRe;
            envelope *= decay;
        }
    }

    // Diffuse tail: slightly smoothed noise fading in over a few milliseconds
    // after the first reflections and then dying away.
    {
        Noise noise(room.seed);
        const std::size_t tailStart = start + samplesOf(0.003, rate);
        const double fadeIn = decayPerSample(0.004, rate);
        const double decay = decayPerSample(room.tailDecaySeconds, rate);
        const double smoothing = 0.5 * 44100.0 / rate;
        double rising = 1.0, envelope = room.tailGain, smoothed = 0.0;
        for (std::size_t n = tailStart; n < full; ++n) {
            smoothed += smoothing * (noise.next() - smoothed);
            response[n] += (1.0 - rising) * envelope * smoothed;
            rising *= fadeIn;
            envelope *= decay;
        }
    }

    double largest = 0.0;
    for (double v : response)
        largest = v > largest ? v : (-v > largest ? -v : largest);
    const double scale = peak / largest;
    std::vector<float> samples(length);
    for (std::size_t n = 0; n < length; ++n)
        samples[n] = static_cast<float>(response[n] * scale);
    return samples;
}
