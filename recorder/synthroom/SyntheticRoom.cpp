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

// How sound reaches the seat, for working out what a moved microphone hears.
// Azimuths are in radians, counter-clockwise from straight ahead.
struct ReflectionPath {
    double azimuth;
    // cos(elevation): a floor or ceiling bounce comes from the speaker's
    // side but steeply, so a sideways step changes its path less.
    double horizontalShare;
};

struct StandingWave {
    double azimuth;
    // The wave's phase at the seat: cos(phase) is the share of the mode's
    // peak level heard there.
    double phase;
};

struct Geometry {
    double speakerAzimuth;
    std::array<ReflectionPath, 6> reflections;
    std::array<StandingWave, 4> modes;
};

constexpr double speedOfSound = 343.0;
// The speakers stand 2.5 m from the seat.
constexpr double directDistance = 2.5;

// Floor, ceiling, side wall, rear wall, far side wall and front wall, in
// the order of the rooms' reflections above.
constexpr Geometry leftGeometry{0.52,
                                {{{0.52, 0.6}, {0.52, 0.7}, {1.40, 1.0}, {3.00, 1.0}, {-1.20, 1.0}, {0.20, 1.0}}},
                                {{{0.0, 0.4}, {1.57, 0.7}, {0.8, -0.5}, {2.4, 0.9}}}};
constexpr Geometry rightGeometry{-0.52,
                                 {{{-0.52, 0.6}, {-1.45, 1.0}, {-0.52, 0.7}, {3.10, 1.0}, {1.25, 1.0}, {-0.15, 1.0}}},
                                 {{{0.0, 0.5}, {1.57, -0.6}, {-0.8, 0.8}, {2.2, 0.3}}}};

// The seat's offset along the direction `azimuth`, in metres.
double along(const SyntheticRoom::Offset &offset, double azimuth)
{
    double c = 0.0, s = 0.0;
    seriesCosSin(azimuth, c, s);
    return offset.x * c + offset.y * s;
}

// The direct sound, the reflections and the modes of one speaker's room as
// heard at one position.
struct Heard {
    std::size_t start;
    std::array<Reflection, 6> reflections;
    std::array<Mode, 4> modes;
    std::uint64_t seed;
};

Heard heardAt(const Room &room, const Geometry &geometry, const SyntheticRoom::Offset &offset, int rate)
{
    Heard heard{};
    // Stepping towards a source shortens its path by the step's share along it.
    const double directShorter = along(offset, geometry.speakerAzimuth);
    heard.start = samplesOf(0.05 - directShorter / speedOfSound, rate);
    for (std::size_t r = 0; r < room.reflections.size(); ++r) {
        const ReflectionPath &path = geometry.reflections[r];
        const double shorter = path.horizontalShare * along(offset, path.azimuth);
        const double length = directDistance + room.reflections[r].delaySeconds * speedOfSound;
        const double delay = room.reflections[r].delaySeconds + (directShorter - shorter) / speedOfSound;
        // No step of a few tens of centimetres brings a bounce before the direct sound.
        heard.reflections[r] = {delay > 0.0005 ? delay : 0.0005,
                                room.reflections[r].gain * (length / (length - shorter))};
    }
    for (std::size_t m = 0; m < room.modes.size(); ++m) {
        const StandingWave &wave = geometry.modes[m];
        const double k = 2.0 * pi * room.modes[m].frequency / speedOfSound;
        double here = 0.0, seat = 0.0, unused = 0.0;
        seriesCosSin(k * along(offset, wave.azimuth) + wave.phase, here, unused);
        seriesCosSin(wave.phase, seat, unused);
        heard.modes[m] = {room.modes[m].frequency, room.modes[m].decaySeconds, room.modes[m].gain * (here / seat)};
    }
    heard.seed = room.seed;
    return heard;
}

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
    return impulseResponse(channel, rate, length, 1);
}

SyntheticRoom::Offset SyntheticRoom::positionOffset(int position)
{
    constexpr double step = 0.25;
    constexpr Offset offsets[positionCount] = {{0.0, 0.0},   {step, 0.0},   {-step, 0.0},  {0.0, step},   {0.0, -step},
                                               {step, step}, {step, -step}, {-step, step}, {-step, -step}};
    return offsets[position >= 1 && position <= positionCount ? position - 1 : 0];
}

namespace {

void addDirectSound(std::vector<double> &response, std::size_t start, int rate)
{
    // The impulse, followed by a brief ring of the tweeter.
    const std::size_t full = response.size();
    response[start] = 1.0;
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

// Room modes: damped sinusoids starting from zero with the direct sound.
void addModes(std::vector<double> &response, std::size_t start, const std::array<Mode, 4> &modes, int rate)
{
    for (const Mode &mode : modes) {
        double c = 0.0, s = 0.0;
        seriesCosSin(2.0 * pi * mode.frequency / rate, c, s);
        const double decay = decayPerSample(mode.decaySeconds, rate);
        double re = 1.0, im = 0.0, envelope = mode.gain;
        for (std::size_t n = start; n < response.size(); ++n) {
            response[n] += envelope * im;
            const double nextRe = re * c - im * s;
            im = im * c + re * s;
            re = nextRe;
            envelope *= decay;
        }
    }
}

// Diffuse tail: slightly smoothed noise fading in over a few milliseconds
// after the first reflections and then dying away.
void addTail(std::vector<double> &response, std::size_t start, const Room &room, std::uint64_t seed, int rate)
{
    Noise noise(seed);
    const std::size_t tailStart = start + samplesOf(0.003, rate);
    const double fadeIn = decayPerSample(0.004, rate);
    const double decay = decayPerSample(room.tailDecaySeconds, rate);
    const double smoothing = 0.5 * 44100.0 / rate;
    double rising = 1.0, envelope = room.tailGain, smoothed = 0.0;
    for (std::size_t n = tailStart; n < response.size(); ++n) {
        smoothed += smoothing * (noise.next() - smoothed);
        response[n] += (1.0 - rising) * envelope * smoothed;
        rising *= fadeIn;
        envelope *= decay;
    }
}

} // namespace

std::vector<float> SyntheticRoom::impulseResponse(Channel channel, int rate, std::size_t length, int position)
{
    const bool left = channel == Channel::Left;
    const Room &room = left ? leftRoom : rightRoom;
    Heard heard = heardAt(room, left ? leftGeometry : rightGeometry, positionOffset(position), rate);
    // Each position's diffuse field is its own; position 1 keeps the seed.
    if (position > 1)
        heard.seed = room.seed ^ (0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(position));
    const std::size_t start = heard.start + (left ? 0 : rightDelaySamples(rate));
    // Work on the full response, so that a cut one is a prefix of it.
    const std::size_t full = length > defaultLength(rate) ? length : defaultLength(rate);
    std::vector<double> response(full, 0.0);

    addDirectSound(response, start, rate);
    for (const Reflection &reflection : heard.reflections) {
        const std::size_t at = start + samplesOf(reflection.delaySeconds, rate);
        if (at < full)
            response[at] += reflection.gain;
    }
    addModes(response, start, heard.modes, rate);
    addTail(response, start, room, heard.seed, rate);

    double largest = 0.0;
    for (double v : response)
        largest = v > largest ? v : (-v > largest ? -v : largest);
    const double scale = peak / largest;
    std::vector<float> samples(length);
    for (std::size_t n = 0; n < length; ++n)
        samples[n] = static_cast<float>(response[n] * scale);
    return samples;
}
