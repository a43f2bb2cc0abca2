#pragma once

#include "ExponentialSweep.h"

#include <cstddef>
#include <vector>

// The short chirp a run plays on the reference channel before the sweep, and
// how its arrival is found in the recording: deconvolved on its own, the
// chirp gives a sharp pulse whose position is the delay between playing and
// recording in this very run.
class TimingReference {
public:
    explicit TimingReference(int rate);

    const ExponentialSweep &chirp() const { return chirp_; }

    struct Arrival {
        std::size_t delay = 0; // frames from the chirp's start to its arrival
        // The true arrival lies this far from `delay` (within half a sample),
        // from band-limited interpolation of the pulse around its peak.
        double fraction = 0.0;
        double peak = 0.0;    // the pulse's height
        double clarity = 0.0; // the pulse's height over the window's RMS
        bool heard = false;
    };

    // Looks for the chirp, played at recording frame `start`, in the
    // `window` frames from there.
    Arrival locate(const std::vector<float> &recording, std::size_t start, std::size_t window) const;
    // The chirp deconvolved from that window: the pulse `locate` looks at,
    // sample k standing for a delay of k frames.
    std::vector<float> pulse(const std::vector<float> &recording, std::size_t start, std::size_t window) const;
    static Arrival strongest(const std::vector<float> &pulse);
    // `strongest` with the fraction filled in.
    static Arrival strongestBetweenSamples(const std::vector<float> &pulse);

    // Below this the "pulse" is no more than the noise's largest sample.
    static constexpr double minClarity = 10.0;

private:
    ExponentialSweep chirp_;
};
