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

    // How many samples `later` lags `earlier`, two pulses of one shape whose
    // largest samples are at the given places, to a small fraction of a
    // sample. The pulses carry energy from lowHz to highHz of `rate`.
    static double lag(const std::vector<float> &earlier, std::size_t earlierPeak, const std::vector<float> &later,
                      std::size_t laterPeak, int rate, double lowHz, double highHz);

    // Below this the smear is under a sample over any sweep Quillet plays,
    // and the resampling is not worth its own small error.
    static constexpr double correctionThreshold = 2.0;
    // Crystals of two devices at one nominal rate differ by up to a couple of
    // hundred ppm. Beyond this the recording slipped instead: audio was lost
    // or made up between the markers, or the devices run at different rates.
    // A slip reads as its frames over the markers' distance, which with the
    // 45 s sweep is 2.35 million frames at 48 kHz and 4.69 million at 96 kHz:
    // only slips above about 700 frames at 48 kHz (1400 at 96 kHz) are
    // caught here, so one lost buffer of 1024 frames at 96 kHz, or of 512 at
    // 48 kHz, reads as some 218 ppm and is resampled as drift. The stream's
    // own overflow and underflow flags and its count of recorded frames are
    // the first line against lost buffers; the markers catch the larger slips
    // a host hides from both.
    static constexpr double plausibleLimit = 300.0;
};
