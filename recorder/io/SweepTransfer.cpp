/*
 * Copies one signal into the host's output buffers and gathers one input channel into a
 * preallocated buffer, counting frames on each side. Either duplex() does both jobs, or playback()
 * and capture() share them across two streams through atomics. The first disturbance is latched
 * and ends the callbacks. Once the streams have ended, finish() turns a shortfall into a
 * disturbance, so it belongs before disturbance() is read.
 */
#include "SweepTransfer.h"

#include <algorithm>

// signal is kept by reference and must outlive this object.
SweepTransfer::SweepTransfer(const std::vector<float> &signal, int outChannels, int outChannel, int inChannels,
                             int inChannel, std::size_t guardFrom)
    : signal_(signal), total_(signal.size()), outChannels_(outChannels), outChannel_(outChannel),
      inChannels_(inChannels), inChannel_(inChannel), guardFrom_(guardFrom), buffer_(signal.size(), 0.0f)
{
}

void SweepTransfer::addReference(const std::vector<float> &reference, int channel)
{
    // A reference of another length, or on the signal's own channel, is ignored without notice.
    if (reference.size() == total_ && channel >= 0 && channel < outChannels_ && channel != outChannel_) {
        reference_ = &reference;
        referenceChannel_ = channel;
    }
}

void SweepTransfer::allowSeparateStreams(std::size_t slack)
{
    // Must come before the streams start, since assign() may move the buffer that capture() writes
    // to.
    separate_ = true;
    buffer_.assign(total_ + slack, 0.0f);
}

void SweepTransfer::play(float *out, unsigned long frames, std::size_t from) const
{
    if (!out)
        return;
    for (unsigned long f = 0; f < frames; ++f) {
        const std::size_t p = from + f;
        // Past the signal's end silence goes out, so a stream may run on while the input catches
        // up.
        const float v = p < total_ ? signal_[p] : 0.0f;
        const float r = reference_ && p < total_ ? (*reference_)[p] : 0.0f;
        for (int c = 0; c < outChannels_; ++c)
            out[f * outChannels_ + c] = c == outChannel_ ? v : c == referenceChannel_ ? r : 0.0f;
    }
}

void SweepTransfer::take(const float *in, unsigned long frames, std::size_t to)
{
    // Frames beyond the buffer are dropped, though the callers still count them in recorded_.
    for (unsigned long f = 0; f < frames && to + f < buffer_.size(); ++f)
        buffer_[to + f] = in ? in[f * inChannels_ + inChannel_] : 0.0f;
}

void SweepTransfer::disturbed(Disturbance d)
{
    // The exchange succeeds only from 0, so the first cause stays and later ones are ignored.
    int expected = 0;
    disturbance_.compare_exchange_strong(expected, static_cast<int>(d), std::memory_order_acq_rel);
}

int SweepTransfer::duplex(const float *input, float *output, unsigned long frames, PaStreamCallbackFlags flags)
{
    if (flags & paInputOverflow)
        disturbed(Disturbance::droppedInput);
    if (flags & (paOutputUnderflow | paOutputOverflow))
        disturbed(Disturbance::droppedOutput);
    const std::size_t pos = played_.load(std::memory_order_relaxed);
    play(output, frames, pos);
    played_.store(pos + frames, std::memory_order_release);

    // Input the host could not deliver in time arrives as made-up silence,
    // and the captured audio it stands for follows in later callbacks. While
    // the stream settles that silence is skipped, which keeps the recording
    // in step with the playback; once the measured signal is due it means
    // audio was lost.
    std::size_t rec = recorded_.load(std::memory_order_relaxed);
    if (flags & paInputUnderflow) {
        // With guardFrom_ 1000 and 256 frames, padding at rec 700 ends at 956 and is skipped; at
        // rec 900 it reaches 1156 and fails the run.
        if (rec + frames > guardFrom_)
            disturbed(Disturbance::droppedInput);
    } else {
        take(input, frames, rec);
        rec += frames;
        recorded_.store(rec, std::memory_order_release);
    }
    // Skipped blocks leave rec behind pos, so both must reach total_.
    return spoiled() || (rec >= total_ && pos + frames >= total_) ? paComplete : paContinue;
}

int SweepTransfer::playback(float *output, unsigned long frames, PaStreamCallbackFlags flags)
{
    if (flags & (paOutputUnderflow | paOutputOverflow))
        disturbed(Disturbance::droppedOutput);
    if (!outputStarted_.load(std::memory_order_relaxed)) {
        // The start is stored before the flag's release, so a capture() that sees the flag also
        // sees the start.
        outputStart_.store(recorded_.load(std::memory_order_acquire), std::memory_order_relaxed);
        outputStarted_.store(true, std::memory_order_release);
    }
    const std::size_t pos = played_.load(std::memory_order_relaxed);
    play(output, frames, pos);
    played_.store(pos + frames, std::memory_order_release);
    return spoiled() || pos + frames >= total_ ? paComplete : paContinue;
}

int SweepTransfer::capture(const float *input, unsigned long frames, PaStreamCallbackFlags flags)
{
    if (flags & paInputOverflow)
        disturbed(Disturbance::droppedInput);
    const bool started = outputStarted_.load(std::memory_order_acquire);
    const std::size_t start = outputStart_.load(std::memory_order_relaxed);
    std::size_t rec = recorded_.load(std::memory_order_relaxed);
    if (flags & paInputUnderflow) {
        // guardFrom_ counts from the signal's first frame, hence the shift by start.
        if (started && rec + frames > start + guardFrom_)
            disturbed(Disturbance::droppedInput);
    } else {
        take(input, frames, rec);
        rec += frames;
        recorded_.store(rec, std::memory_order_release);
    }
    if (spoiled() || (started && rec >= start + total_))
        return paComplete;
    // A full buffer ends capture even if output never began.
    return rec >= buffer_.size() ? paComplete : paContinue;
}

std::size_t SweepTransfer::recordingGoal() const
{
    return separate_ ? outputStart_.load(std::memory_order_acquire) + total_ : total_;
}

bool SweepTransfer::spoiled() const
{
    return disturbance_.load(std::memory_order_relaxed) != 0;
}

void SweepTransfer::finish()
{
    if (played_.load(std::memory_order_acquire) < total_)
        disturbed(Disturbance::droppedOutput);
    // With total_ 1000, slack 500 and a start of 600, the goal of 1600 exceeds the 1500 frames
    // held, so the signal's end was not stored whatever recorded_ says.
    if (recorded_.load(std::memory_order_acquire) < recordingGoal() || recordingGoal() > buffer_.size())
        disturbed(Disturbance::missingInput);
}

SweepTransfer::Disturbance SweepTransfer::disturbance() const
{
    return static_cast<Disturbance>(disturbance_.load(std::memory_order_acquire));
}

std::vector<float> SweepTransfer::recording() const
{
    const std::size_t start = separate_ ? outputStart_.load(std::memory_order_acquire) : 0;
    // Keeps the copy below from reading past the buffer.
    if (start + total_ > buffer_.size())
        return {};
    return std::vector<float>(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                              buffer_.begin() + static_cast<std::ptrdiff_t>(start + total_));
}
