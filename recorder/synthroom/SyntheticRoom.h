#pragma once

#include <cstddef>
#include <vector>

// The impulse responses of an invented listening room, one per loudspeaker:
// direct sound after a short pre-roll, a few early reflections, low-frequency
// room modes and a decaying diffuse tail. The right speaker's sound arrives a
// few samples after the left one's and the two rooms differ in their details.
// The samples come out bit for bit the same on every platform: only basic
// arithmetic is used, never the maths library or std's random distributions.
class SyntheticRoom {
public:
    enum class Channel { Left, Right };

    // `length` samples at `rate` Hz; a shorter length cuts the same response.
    static std::vector<float> impulseResponse(Channel channel, int rate, std::size_t length);
    // The same room heard from microphone position `position`, 1 to
    // positionCount: position 1 is the seat above, bit for bit; positions 2 to
    // 5 lie 25 cm in front of, behind, left and right of it, positions 6 to 9
    // on the diagonals between them. Moving the microphone moves the direct
    // sound and every reflection by its own path difference, changes each
    // room mode's level by the mode's standing wave, and brings a diffuse
    // tail of its own.
    static std::vector<float> impulseResponse(Channel channel, int rate, std::size_t length, int position);
    static constexpr int positionCount = 9;
    // Where the position lies against position 1, in metres: x towards the
    // speakers, y to the left.
    struct Offset {
        double x;
        double y;
    };
    static Offset positionOffset(int position);
    // Long enough for DRC's longest initial window at `rate` (131072 samples
    // up to 48 kHz, 262144 above), about three seconds.
    static std::size_t defaultLength(int rate);
    // Where the left direct sound lies: the pre-roll in samples.
    static std::size_t directSoundSample(int rate);
    // How many samples later the right direct sound arrives.
    static std::size_t rightDelaySamples(int rate);
    // The largest magnitude of any sample.
    static constexpr float peak = 0.5F;
};
