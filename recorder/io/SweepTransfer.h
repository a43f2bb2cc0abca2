#pragma once

#include <portaudio.h>

#include <atomic>
#include <cstddef>
#include <vector>

// The sample traffic of one measurement: what the sound callbacks play and
// record, frame by frame, and whether the host disturbed it. Kept apart from
// the streams so the callbacks' rules can be driven without a sound device.
//
// A measurement is spoiled by anything that moves the recording against the
// playback: a buffer the host dropped or padded on either side, or input
// frames that never arrived. Made-up input before `guardFrom` is only the
// host settling at the start and is skipped; from there on it fails the run.
class SweepTransfer {
public:
    enum class Disturbance { none, droppedInput, droppedOutput, missingInput };

    // signal is played on channel outChannel of outChannels; channel inChannel
    // of inChannels is recorded. guardFrom is the first played frame that
    // matters (the start of the reference or of the sweep).
    SweepTransfer(const std::vector<float> &signal, int outChannels, int outChannel, int inChannels, int inChannel,
                  std::size_t guardFrom);

    // Plays `reference` (as long as the signal) on another output channel too.
    void addReference(const std::vector<float> &reference, int channel);

    // Two streams only: recording starts first, so it keeps room before the
    // output's start and after the signal's end.
    void allowSeparateStreams(std::size_t slack);

    // The three callbacks' bodies; each returns paContinue or paComplete, the
    // latter at once when the measurement is spoiled.
    int duplex(const float *input, float *output, unsigned long frames, PaStreamCallbackFlags flags);
    int playback(float *output, unsigned long frames, PaStreamCallbackFlags flags);
    int capture(const float *input, unsigned long frames, PaStreamCallbackFlags flags);

    std::size_t total() const { return total_; }
    const std::atomic<std::size_t> &played() const { return played_; }
    const std::atomic<std::size_t> &recorded() const { return recorded_; }
    // The frames recorded for the signal's frames, once both ends are done.
    std::vector<float> recording() const;
    // How far recording has to run to hold the whole signal.
    std::size_t recordingGoal() const;

    // The first disturbance seen, or one found now: input that ended short.
    Disturbance disturbance() const;
    // Called once both streams have ended: a signal not played or recorded in
    // full is a disturbance too.
    void finish();

    // The output frames from `from` on, interleaved, as the callbacks play them.
    void play(float *out, unsigned long frames, std::size_t from) const;

private:
    void take(const float *in, unsigned long frames, std::size_t to);
    void disturbed(Disturbance d);
    bool spoiled() const;

    const std::vector<float> &signal_;
    std::size_t total_;
    int outChannels_;
    int outChannel_;
    int inChannels_;
    int inChannel_;
    std::size_t guardFrom_;
    const std::vector<float> *reference_ = nullptr;
    int referenceChannel_ = -1;
    std::vector<float> buffer_;
    bool separate_ = false;

    std::atomic<std::size_t> played_{0};
    std::atomic<std::size_t> recorded_{0};
    std::atomic<int> disturbance_{0};
    // Separate streams only: the recorded frame count when output began.
    std::atomic<std::size_t> outputStart_{0};
    std::atomic<bool> outputStarted_{false};
};
