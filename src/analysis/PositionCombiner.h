#pragma once

#include <QString>

#include <optional>
#include <vector>

struct CombinedPair {
    std::vector<float> left;
    std::vector<float> right;
};

// One pair of impulse responses for DRC made from a speaker pair measured at
// several microphone positions around the listening seat. Averaging the
// responses sample by sample would let the reflections that differ between
// positions cancel, and the filter would then boost what no listener hears;
// so each speaker's positions are combined by their power spectra instead,
// the average made minimum phase and placed at position 1's arrival.
class PositionCombiner {
public:
    // The choices the combination can make; the defaults are what Quillet
    // uses, the others are kept so the robustness measurement can compare.
    struct Method {
        // Position 1, the design spot, counts this many times as much as
        // each other position in the power average.
        double centralWeight = 1.0;
        // Smoothing of the power average over 1/smoothingFraction of an
        // octave before it is made minimum phase; 0 for none.
        double smoothingFraction = 0.0;
        // Below this frequency the positions, aligned to position 1's
        // arrival, are averaged as complex spectra (room modes are the same
        // wave at every seat there); 0 for none.
        double coherentBelowHz = 0.0;
    };

    // left[k] and right[k] are position k+1's impulse responses as recorded
    // (file length of the rate, peak near the usual pre-roll). Position 1 is
    // the design spot: its arrivals and the left/right relative delay are
    // kept. Returns std::nullopt and sets *error to a plain sentence when the
    // inputs cannot be combined (no positions, lengths differ, silent, NaN).
    //
    // A single position comes back unchanged. Several identical positions
    // (or positions that differ only by a delay) give position 1's
    // magnitude response and arrival; the samples themselves come back only
    // where position 1 is minimum phase already, since the combination is.
    static std::optional<CombinedPair> combine(const std::vector<std::vector<float>> &left,
                                               const std::vector<std::vector<float>> &right, int sampleRate,
                                               QString *error);
    static std::optional<CombinedPair> combine(const std::vector<std::vector<float>> &left,
                                               const std::vector<std::vector<float>> &right, int sampleRate,
                                               const Method &method, QString *error);

    // The length of every transform the combination of responses of
    // `length` samples runs, and how many it runs for `positions` positions
    // of one speaker, so a benchmark can weigh it against the bare FFTs.
    static std::size_t transformLength(std::size_t length);
    static int transformsPerSpeaker(int positions, const Method &method);

    // Where a response's sound arrives, in samples: its largest magnitude,
    // refined between samples by the parabola through it and its neighbours.
    static double arrival(const std::vector<float> &response);
    static double arrival(const std::vector<double> &response);
};
