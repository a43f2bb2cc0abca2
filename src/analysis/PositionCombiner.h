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
// so each speaker's positions are combined by their power spectra instead.
// Position 1, the design spot, is kept as it is in time (its arrival, its
// excess phase, the order of its reflections) and only its power response,
// smoothed over a twelfth of an octave, is moved to the positions' power
// average, smoothed alike, by a minimum-phase filter.
class PositionCombiner {
public:
    // The choices the combination can make; the defaults are what Quillet
    // uses, the others are kept so the robustness measurement can compare.
    struct Method {
        // Position 1 counts this many times as much as each other position
        // in the power average.
        double centralWeight = 1.0;
        // Smoothing of the power responses over 1/smoothingFraction of an
        // octave; 0 for none. Position 1's fine structure (its own notches
        // and peaks) is then kept, and only its broad balance moves.
        double smoothingFraction = 12.0;
        // Below this frequency the positions, lined up on position 1's
        // arrival, are averaged as complex spectra (room modes are the same
        // wave at every seat there); 0 for none.
        double coherentBelowHz = 0.0;
        // Position 1 itself with its power response moved to the average's
        // by a minimum-phase filter; false for the power average made
        // minimum phase and lined up with position 1's direct sound, which
        // leaves DRC's excess-phase stage nothing to correct.
        bool keepSeatPhase = true;
    };

    // left[k] and right[k] are position k+1's impulse responses as recorded
    // (file length of the rate, peak near the usual pre-roll). Position 1 is
    // the design spot: its arrivals and the left/right relative delay are
    // kept. Returns std::nullopt and sets *error to a plain sentence when the
    // inputs cannot be combined (no positions, lengths differ, silent, NaN).
    //
    // A single position comes back unchanged, and so does position 1 among
    // positions that differ from it only by a delay or not at all (to float
    // precision: its samples go through double-precision transforms). With
    // keepSeatPhase off, such positions give position 1's magnitude response
    // and arrival, and its samples only where it is minimum phase already.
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
    // refined between samples by the parabola through it and its neighbours
    // (for lining positions up where a sample or two does not matter).
    static double arrival(const std::vector<float> &response);
    static double arrival(const std::vector<double> &response);
};
