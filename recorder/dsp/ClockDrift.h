#pragma once

#include "TimingReference.h"

#include <cstddef>
#include <string>
#include <vector>

// A playback device and a recording device on two clocks (a USB microphone,
// say) disagree by some parts per million. Over a long sweep that smears the
// impulse: the late, high part of the sweep arrives later than the early, low
// part. The recorder plays the same chirp on the measured channel before the
// sweep and after its tail; how far apart the two arrive, against how far
// apart they were played, is the clocks' ratio. The system in between is the
// same for both, so its own delays and phase cancel out.
//
// Positive drift: the recording clock runs fast, so the recording holds more
// frames than were played in the same time.
class ClockDrift {
public:
    struct Estimate {
        bool measured = false;
        double ppm = 0.0;
        std::string problem; // why there is no estimate
    };

    // The chirp was played at frames `startMarker` and `endMarker` of the
    // stream; each is looked for in the `window` frames from there.
    static Estimate estimate(const TimingReference &marker, const std::vector<float> &recording,
                             std::size_t startMarker, std::size_t endMarker, std::size_t window);

    // The recording as the playback's clock would have taken it: sample n is
    // the recording at anchor + (n - anchor)(1 + ppm/10^6), band-limited
    // interpolation in between; the length stays, with silence where the
    // recording ran out.
    static std::vector<float> resample(const std::vector<float> &recording, double ppm, std::size_t anchor);

    // Below this the smear is under half a sample over Quillet's 45 s sweep
    // at 48000, too little to move the peak. Above it the high end of the
    // sweep would leave its sample, and the resampler (its own error below
    // -60 dB up to 20 kHz at 44100) costs nothing in the band.
    static constexpr double correctionThreshold = 0.2;
    // Crystals of two devices at one nominal rate differ by up to a couple of
    // hundred ppm. Beyond this the recording slipped instead: audio was lost
    // or made up between the markers, or the devices run at different rates.
    // A slip reads as its frames over the markers' distance, so only large
    // ones land beyond this; smaller ones are caught in the sweep itself
    // (ImpulseExtraction compares it with the markers).
    static constexpr double plausibleLimit = 300.0;
    // How far the markers' correlation looks: well beyond the limit, so that
    // a slip reads as the frames it lost rather than as some drift within it.
    static constexpr double searchLimit = 1000.0;
};
