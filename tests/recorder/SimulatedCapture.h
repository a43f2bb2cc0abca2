#pragma once

#include "dsp/ExponentialSweep.h"

#include <cstddef>
#include <limits>
#include <vector>

// Linear convolution of a and b, cut to `length`, through FFTW in double.
std::vector<float> convolve(const std::vector<float> &a, const std::vector<float> &b, std::size_t length);

// An exponential sweep as a function of continuous time, so a recording on a
// drifting clock can be made by sampling it at the drifted instants rather
// than by any interpolation the recorder itself might share.
struct ContinuousSweep {
    ExponentialSweep sampled;
    double seconds;

    // n: frames since the sweep's first, fractional; harmonic 2 or 3 is the
    // tone at twice or three times the sweep's frequency all along.
    double at(double n, int harmonic = 1) const;
};

// What a record run's input channel would hold: the stream the recorder
// lays out for these arguments, heard through a speaker and room of our own
// making on a recording clock that may drift, with a host that may lose or
// make up frames in the middle of it and a noise floor.
struct SimulatedCapture {
    int rate = 48000;
    double startHz = 20.0;
    double endHz = 21000.0;
    double seconds = 45.0;
    bool withReference = false;
    bool referenceOnMeasuredChannel = true;
    std::vector<float> measuredPath;  // the measured speaker and room, from zero delay
    std::vector<float> referencePath; // the reference speaker's, when it has its own channel
    std::size_t hostDelay = 1234;     // frames between playing and recording
    double ppm = 0.0;                 // positive: the recording clock runs fast
    double slipAt = 0.5;              // where in the sweep, as a fraction of its length
    int slipFrames = 0;               // lost there (made up when negative)
    long long slipAtFrame = -1;       // a frame of the capture instead, where not negative
    double noiseDbfs = -std::numeric_limits<double>::infinity();

    std::vector<float> capture() const;
};

// Rooms for the tables: the synthetic room's left speaker, cut to `length`,
// with what a case adds to it.
namespace SimulatedRoom {
std::vector<float> left(int rate, std::size_t length);
// A reflection `gain` times the direct sound's, `delay` samples (a fraction
// allowed) after it: a band-limited copy of the first few milliseconds.
std::vector<float> withReflection(std::vector<float> room, int rate, double delay, double gain);
// The room through a speaker whose bass falls off as a 4th-order
// Butterworth high-pass at `hz`.
std::vector<float> throughHighPass(const std::vector<float> &room, int rate, double hz);
std::vector<float> delayed(const std::vector<float> &room, std::size_t samples);
} // namespace SimulatedRoom

// The largest magnitude's place, between the samples: a Hann-windowed sinc
// over 256 samples either side at 1/64-sample steps, refined by a parabola.
double peakBetweenSamples(const std::vector<float> &ir);
