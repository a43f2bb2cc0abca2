#pragma once

#include <vector>

// How far a correction filter lifts the signal, and how much to turn the level
// down in front of it so that its boosts cannot clip. Written with the standard
// library and FFTW only, so the sweep recorder (which links no Qt) computes the
// very same preamp when it plays a sweep through a filter as Quillet writes into
// the convolver set-ups.
struct Headroom {
    // Largest |H(f)| in dB over 20 Hz – 20 kHz (clipped to the Nyquist
    // frequency), unsmoothed, the larger of the channels; -infinity for a
    // filter of nothing but zeros.
    double largestGainDb;
    // Largest |sample| of any channel, linear (1.0 is digital full scale).
    double peakSample;
    // The level to put in front of the filter in dB: -(largest gain + 0.5 dB),
    // rounded away from zero to a 0.5 dB step, never above 0 dB (a filter that
    // only cuts needs no boost to be safe).
    double recommendedPreampDb;
};

// channels: the filter's channels (a stereo float WAV's two), rate in Hz (> 0).
Headroom filterHeadroom(const std::vector<std::vector<float>> &channels, int rate);

// The largest gain over frequency of one channel, as filterHeadroom() reads it.
double largestGainDb(const std::vector<float> &channel, int rate);

// The preamp for a filter whose largest gain is `largestGainDb`.
double recommendedPreampDb(double largestGainDb);

// 10^(dB/20): the factor a convolver multiplies by for a preamp in dB.
double preampFactor(double preampDb);
