/*
 * Plays a signal on one output channel while recording one input channel through PortAudio, and
 * can run a level check over the same route. run hands the samples to a SweepTransfer that the
 * callbacks work on, tries one full-duplex stream first and falls back to separate input and
 * output streams when that cannot be opened. Meanwhile the calling thread polls counters in watch,
 * and settle turns the outcome into a recording or a failure. check has to pass before run or
 * runLevelCheck, since both follow the route's device pointers without testing them.
 */
#include "SweepStream.h"

#include "QuietStderr.h"

#include <portaudio.h>
#if defined(__linux__)
#include <pa_linux_alsa.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Fixed buffers of about 43 ms with 0.2 s queued: through PulseAudio's ALSA
// plugin PortAudio's own small buffers underran at the start, and the delay
// between playing and recording then varied by whole buffers between runs.
constexpr double streamLatency = 0.2;

unsigned long framesPerBuffer(int rate)
{
    // The largest power of two within 50 ms: 2048 at 44100 and 48000.
    unsigned long frames = 256;
    // The next size has to fit the limit before it is taken: at 96000 the limit is 4800 frames, so
    // doubling ends at 4096. Rates too low for 512 frames keep 256.
    while (frames * 2 <= static_cast<unsigned long>(rate) / 20)
        frames *= 2;
    return frames;
}

// The stream carries channel 0 up to the highest one in use: output 0 with reference 3 needs 4
// channels. On a device with a single channel the minimum of two comes down to 1.
int outputChannelCount(const SweepStream::Route &route)
{
    // Some devices open only in pairs; the extra channels stay silent.
    const int highest = std::max(route.outputChannel, route.referenceChannel);
    return std::min(std::max(highest + 1, 2), route.output->maxOutputChannels);
}

// The device's own latency wins when it is the larger: 0.035 s is raised to 0.2 s, 0.5 s stays.
// paFloat32 without the non-interleaved flag gives one interleaved float buffer, which the
// callbacks' casts rely on.
PaStreamParameters outputParameters(const SweepStream::Route &route)
{
    return {route.output->portAudioIndex, outputChannelCount(route), paFloat32,
            std::max(streamLatency, route.output->outputLatency), nullptr};
}

PaStreamParameters inputParameters(const SweepStream::Route &route)
{
    return {route.input->portAudioIndex, std::min(std::max(route.inputChannel + 1, 2), route.input->maxInputChannels),
            paFloat32, std::max(streamLatency, route.input->inputLatency), nullptr};
}

SweepStream::Failure failureOf(SweepTransfer::Disturbance d)
{
    switch (d) {
    case SweepTransfer::Disturbance::none:
        return SweepStream::Failure::none;
    case SweepTransfer::Disturbance::droppedOutput:
        return SweepStream::Failure::droppedOutput;
    case SweepTransfer::Disturbance::droppedInput:
    case SweepTransfer::Disturbance::missingInput:
        break;
    }
    return SweepStream::Failure::droppedInput;
}

std::string disturbanceText(SweepTransfer::Disturbance d)
{
    switch (d) {
    case SweepTransfer::Disturbance::none:
        break;
    case SweepTransfer::Disturbance::droppedInput:
        return "The sound stream dropped input (an input overflow, or input the host made up during the "
               "measurement): the recording no longer lines up with the playback";
    case SweepTransfer::Disturbance::droppedOutput:
        return "The sound stream dropped output (an output underflow): the sweep did not play as it was sent";
    case SweepTransfer::Disturbance::missingInput:
        return "The sound stream delivered fewer input frames than it played";
    }
    return {};
}

// PortAudio calls this outside the thread that waits in watch. The transfer's return value goes
// back as the callback result, so the transfer decides when the stream completes.
int duplexCallback(const void *input, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                   PaStreamCallbackFlags flags, void *user)
{
    return static_cast<SweepTransfer *>(user)->duplex(static_cast<const float *>(input), static_cast<float *>(output),
                                                      frames, flags);
}

int outputCallback(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                   PaStreamCallbackFlags flags, void *user)
{
    return static_cast<SweepTransfer *>(user)->playback(static_cast<float *>(output), frames, flags);
}

int inputCallback(const void *input, void *, unsigned long frames, const PaStreamCallbackTimeInfo *,
                  PaStreamCallbackFlags flags, void *user)
{
    return static_cast<SweepTransfer *>(user)->capture(static_cast<const float *>(input), frames, flags);
}

std::string errorText(const char *what, PaError err)
{
    return std::string(what) + ": " + Pa_GetErrorText(err);
}

// Waits until every stream has run its course, the user interrupts, or the
// host stops calling back; a stalled stream counts as a failure.
SweepStream::Result watch(const std::vector<PaStream *> &streams, std::size_t goal,
                          const std::atomic<std::size_t> &counter, const std::atomic<bool> &interrupted,
                          const std::function<void(double)> &progress)
{
    using namespace std::chrono;
    using Failure = SweepStream::Failure;
    constexpr auto stallLimit = seconds(3);
    auto lastChange = steady_clock::now();
    std::size_t lastCount = 0;
    int lastTenth = -1;
    SweepStream::Result r;
    for (;;) {
        std::this_thread::sleep_for(milliseconds(20));
        // Asked first, so an interrupt wins over a failure that the same round would have found.
        // The stream is left to the caller's OpenStream, which aborts and closes it.
        if (interrupted.load()) {
            r.failure = Failure::interrupted;
            r.problem = "Interrupted";
            return r;
        }
        const std::size_t count = counter.load(std::memory_order_acquire);
        // The count is capped at the goal so that progress cannot pass 1. With a goal of 480000
        // and a count of 130000 this gives 2.7, cut to 2 and reported as 0.2; later polls stay
        // quiet until the next tenth.
        const int tenth = static_cast<int>(10.0 * static_cast<double>(std::min(count, goal)) / goal);
        if (tenth != lastTenth && progress) {
            progress(tenth / 10.0);
            lastTenth = tenth;
        }
        bool active = false;
        for (PaStream *stream : streams) {
            const PaError a = Pa_IsStreamActive(stream);
            if (a < 0) {
                r.failure = Failure::stopped;
                r.problem = errorText("The sound stream failed", a);
                return r;
            }
            active = active || a == 1;
        }
        // Becoming inactive is also the normal end, once the callback has asked to complete and
        // the queued audio is done. The count tells that from a stream that ended early.
        if (!active) {
            if (count < goal) {
                r.failure = Failure::stopped;
                r.problem = "The sound stream stopped before the sweep was recorded (the host underran; at a "
                            "rate other than the device's own, try a device or sink running at that rate)";
            }
            return r;
        }
        // Catches a stream that still claims to be active while the counter stands still. The
        // clock runs from entry, so a stream whose callback never comes is given up too, after
        // about 3 s.
        if (count != lastCount) {
            lastCount = count;
            lastChange = steady_clock::now();
        } else if (steady_clock::now() - lastChange > stallLimit) {
            r.failure = Failure::stopped;
            r.problem = "The sound stream stopped delivering audio (the host stalled; at a rate other than the "
                        "device's own, try a device or sink running at that rate)";
            return r;
        }
    }
}

// A callback that is late under load makes the host drop or pad audio; a
// real-time thread keeps up. The switch is ALSA's own and takes an ALSA
// stream: handed a stream of another host API it writes into that stream's
// unrelated fields, so what counts is the stream's host API, never the default.
void realtime(PaStream *stream)
{
#if defined(__linux__)
    if (SweepStream::realtimeSchedulingApplies(Pa_GetStreamHostApiType(stream)))
        PaAlsa_EnableRealtimeScheduling(stream, 1);
#else
    (void)stream;
#endif
}

class OpenStream {
public:
    // Aborts rather than stops, so an early return does not wait for queued audio to play. stream
    // has to be null unless an open succeeded, which is why failed opens reset it. The object
    // behind the callbacks must outlive this one: runLevelCheck declares its LevelCheck before the
    // streams, and run owns the transfer.
    ~OpenStream()
    {
        if (stream) {
            QuietStderr quiet;
            Pa_AbortStream(stream);
            Pa_CloseStream(stream);
        }
    }
    PaStream *stream = nullptr;
};

} // namespace

// Returns an empty string for a usable route, otherwise the first reason found. The order matters:
// the pointers are tested before the channel ranges, and the ranges before stream parameters are
// built from them.
std::string SweepStream::check(const Route &route)
{
    if (!route.output || route.output->maxOutputChannels <= 0)
        return "The playback device has no output channels";
    if (!route.input || route.input->maxInputChannels <= 0)
        return "The recording device has no input channels";
    if (route.outputChannel < 0 || route.outputChannel >= route.output->maxOutputChannels)
        return "Output channel " + std::to_string(route.outputChannel) + " does not exist on device #" +
               std::to_string(route.output->number) + " (it has " + std::to_string(route.output->maxOutputChannels) +
               ", numbered from 0)";
    if (route.referenceChannel >= route.output->maxOutputChannels)
        return "The timing reference's channel " + std::to_string(route.referenceChannel) +
               " does not exist on device #" + std::to_string(route.output->number) + " (it has " +
               std::to_string(route.output->maxOutputChannels) + ", numbered from 0)";
    if (route.inputChannel < 0 || route.inputChannel >= route.input->maxInputChannels)
        return "Input channel " + std::to_string(route.inputChannel) + " does not exist on device #" +
               std::to_string(route.input->number) + " (it has " + std::to_string(route.input->maxInputChannels) +
               ", numbered from 0)";
    QuietStderr quiet;
    const PaStreamParameters out = outputParameters(route);
    const PaStreamParameters in = inputParameters(route);
    // The directions are asked about one at a time, so passing does not promise a full-duplex
    // stream; run has separate streams to fall back on.
    if (Pa_IsFormatSupported(nullptr, &out, route.rate) != paFormatIsSupported)
        return "Playback device #" + std::to_string(route.output->number) + " does not accept the rate " +
               std::to_string(route.rate);
    if (Pa_IsFormatSupported(&in, nullptr, route.rate) != paFormatIsSupported)
        return "Recording device #" + std::to_string(route.input->number) + " does not accept the rate " +
               std::to_string(route.rate);
    return {};
}

bool SweepStream::realtimeSchedulingApplies(PaHostApiTypeId streamHostApi)
{
#if defined(__linux__)
    return streamHostApi == paALSA;
#else
    (void)streamHostApi;
    return false;
#endif
}

namespace {

// What the transfer saw, once the streams are done. A disturbance says more
// than the stream that stopped because of it; an interrupt says the most.
void settle(SweepStream::Result &result, SweepTransfer &transfer)
{
    if (result.failure == SweepStream::Failure::interrupted)
        return;
    // The comma operator calls finish before the disturbance is read, and only when the streams
    // ran to their end; after a failure the disturbance is read as it stands.
    const auto d = result.failure == SweepStream::Failure::none ? (transfer.finish(), transfer.disturbance())
                                                                : transfer.disturbance();
    if (d != SweepTransfer::Disturbance::none) {
        result.failure = failureOf(d);
        result.problem = disturbanceText(d);
        return;
    }
    if (result.failure == SweepStream::Failure::none)
        result.recording = transfer.recording();
}

} // namespace

SweepStream::Result SweepStream::run(const Route &route, const std::vector<float> &signal,
                                     const std::vector<float> &reference, std::size_t guardFrom,
                                     const std::atomic<bool> &interrupted, const std::function<void(double)> &progress)
{
    // The channel counts come from the same functions that fill the stream parameters, so the
    // transfer's idea of a frame matches the buffers PortAudio passes.
    SweepTransfer transfer(signal, outputChannelCount(route), route.outputChannel, inputParameters(route).channelCount,
                           route.inputChannel, guardFrom);
    if (!reference.empty())
        transfer.addReference(reference, route.referenceChannel);
    // Both attempts can share this transfer, because runFullDuplex comes back empty only when no
    // stream was opened, before a callback could touch it.
    if (auto duplex = runFullDuplex(route, transfer, interrupted, progress))
        return *duplex;
    return runTwoStreams(route, transfer, interrupted, progress);
}

// An empty result means that the devices cannot be opened as one stream, and run goes on to two.
// Once the stream is open, a failed start or a broken run is the final result and is not tried
// again.
std::optional<SweepStream::Result> SweepStream::runFullDuplex(const Route &route, SweepTransfer &transfer,
                                                              const std::atomic<bool> &interrupted,
                                                              const std::function<void(double)> &progress)
{
    const PaStreamParameters out = outputParameters(route);
    const PaStreamParameters in = inputParameters(route);
    OpenStream duplex;
    {
        QuietStderr quiet;
        if (Pa_IsFormatSupported(&in, &out, route.rate) != paFormatIsSupported ||
            Pa_OpenStream(&duplex.stream, &in, &out, route.rate, framesPerBuffer(route.rate), paClipOff, duplexCallback,
                          &transfer) != paNoError) {
            duplex.stream = nullptr;
            return std::nullopt;
        }
    }
    Result result;
    result.fullDuplex = true;
    // Has to come before Pa_StartStream, because PortAudio applies the setting when it starts the
    // audio thread.
    realtime(duplex.stream);
    PaError err;
    {
        QuietStderr quiet;
        err = Pa_StartStream(duplex.stream);
    }
    if (err != paNoError) {
        result.failure = Failure::device;
        result.problem = errorText("The sound stream did not start", err);
        return result;
    }
    Result watched = watch({duplex.stream}, transfer.total(), transfer.played(), interrupted, progress);
    watched.fullDuplex = true;
    // Pa_StopStream returns after the callbacks have ended, so after a good run settle reads a
    // transfer at rest.
    if (watched.failure == Failure::none) {
        QuietStderr quiet;
        Pa_StopStream(duplex.stream);
    }
    settle(watched, transfer);
    return watched;
}

SweepStream::Result SweepStream::runTwoStreams(const Route &route, SweepTransfer &transfer,
                                               const std::atomic<bool> &interrupted,
                                               const std::function<void(double)> &progress)
{
    // Recording starts first and runs until it holds the whole signal counted
    // from the moment output began.
    transfer.allowSeparateStreams(static_cast<std::size_t>(route.rate) * 2);
    // The transfer is told of the split before either callback can run, with two seconds' worth of
    // frames: 96000 at 48000. From here a failure to open or start returns at once, and the
    // OpenStream objects close whatever was opened.
    const PaStreamParameters out = outputParameters(route);
    const PaStreamParameters in = inputParameters(route);
    Result result;
    OpenStream inStream;
    OpenStream outStream;
    PaError err;
    {
        QuietStderr quiet;
        err = Pa_OpenStream(&inStream.stream, &in, nullptr, route.rate, framesPerBuffer(route.rate), paClipOff,
                            inputCallback, &transfer);
        if (err != paNoError)
            inStream.stream = nullptr;
    }
    if (err != paNoError) {
        result.failure = Failure::device;
        result.problem = errorText("The recording device could not be opened", err);
        return result;
    }
    {
        QuietStderr quiet;
        err = Pa_OpenStream(&outStream.stream, nullptr, &out, route.rate, framesPerBuffer(route.rate), paClipOff,
                            outputCallback, &transfer);
        if (err != paNoError)
            outStream.stream = nullptr;
    }
    if (err != paNoError) {
        result.failure = Failure::device;
        result.problem = errorText("The playback device could not be opened", err);
        return result;
    }
    realtime(inStream.stream);
    realtime(outStream.stream);
    {
        QuietStderr quiet;
        err = Pa_StartStream(inStream.stream);
        if (err == paNoError)
            err = Pa_StartStream(outStream.stream);
    }
    if (err != paNoError) {
        result.failure = Failure::device;
        result.problem = errorText("The sound streams did not start", err);
        return result;
    }
    // Playback is watched with the caller's progress, the catching up with an empty function that
    // watch skips, so the fraction does not start again from 0. The recording goal is asked for
    // after playback, as it counts from the moment output began.
    result = watch({outStream.stream}, transfer.total(), transfer.played(), interrupted, progress);
    // Playback is done; the recording still has to catch up with it.
    if (result.failure == Failure::none)
        result = watch({inStream.stream}, transfer.recordingGoal(), transfer.recorded(), interrupted, {});
    settle(result, transfer);
    return result;
}

namespace {

// The level callbacks ignore the status flags and always ask to continue: the loop has no end, so
// the streams run until runLevelCheck stops or closes them.
int levelDuplexCallback(const void *input, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                        PaStreamCallbackFlags, void *user)
{
    static_cast<LevelCheck *>(user)->duplex(static_cast<const float *>(input), static_cast<float *>(output), frames);
    return paContinue;
}

int levelOutputCallback(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                        PaStreamCallbackFlags, void *user)
{
    static_cast<LevelCheck *>(user)->playback(static_cast<float *>(output), frames);
    return paContinue;
}

int levelInputCallback(const void *input, void *, unsigned long frames, const PaStreamCallbackTimeInfo *,
                       PaStreamCallbackFlags, void *user)
{
    static_cast<LevelCheck *>(user)->capture(static_cast<const float *>(input), frames);
    return paContinue;
}

} // namespace

// Returns an empty string when stop said so or maxSeconds passed, otherwise what failed. stop and
// report are called on this thread between the sleeps, so a slow one delays the checks here but
// does not hold up the audio callbacks.
std::string SweepStream::runLevelCheck(const Route &route, const std::vector<float> &loop, double maxSeconds,
                                       const std::function<bool()> &stop,
                                       const std::function<void(const LevelCheck::Reading &)> &report)
{
    LevelCheck check(loop, outputChannelCount(route), route.outputChannel, inputParameters(route).channelCount,
                     route.inputChannel);
    const PaStreamParameters out = outputParameters(route);
    const PaStreamParameters in = inputParameters(route);
    OpenStream duplex;
    OpenStream inStream;
    OpenStream outStream;
    std::vector<PaStream *> streams;
    {
        QuietStderr quiet;
        if (Pa_IsFormatSupported(&in, &out, route.rate) == paFormatIsSupported &&
            Pa_OpenStream(&duplex.stream, &in, &out, route.rate, framesPerBuffer(route.rate), paClipOff,
                          levelDuplexCallback, &check) == paNoError) {
            streams = {duplex.stream};
        } else {
            duplex.stream = nullptr;
            PaError err = Pa_OpenStream(&inStream.stream, &in, nullptr, route.rate, framesPerBuffer(route.rate),
                                        paClipOff, levelInputCallback, &check);
            if (err != paNoError) {
                inStream.stream = nullptr;
                return errorText("The recording device could not be opened", err);
            }
            err = Pa_OpenStream(&outStream.stream, nullptr, &out, route.rate, framesPerBuffer(route.rate), paClipOff,
                                levelOutputCallback, &check);
            if (err != paNoError) {
                outStream.stream = nullptr;
                return errorText("The playback device could not be opened", err);
            }
            // Input comes first in the list, so the loop below has it running before output
            // starts.
            streams = {inStream.stream, outStream.stream};
        }
        for (PaStream *stream : streams) {
            realtime(stream);
            if (const PaError err = Pa_StartStream(stream); err != paNoError)
                return errorText("The sound stream did not start", err);
        }
    }

    // Readings on a fixed 100 ms grid, so a late wake-up does not shift the
    // ones after it.
    using namespace std::chrono;
    constexpr auto tick = milliseconds(100);
    constexpr auto stallLimit = seconds(3);
    const auto start = steady_clock::now();
    const auto end = start + duration_cast<steady_clock::duration>(duration<double>(maxSeconds));
    auto next = start + tick;
    std::size_t lastPlayed = 0;
    auto lastChange = start;
    for (;;) {
        std::this_thread::sleep_for(milliseconds(10));
        if (stop())
            break;
        const auto now = steady_clock::now();
        if (now >= end)
            break;
        // Waking at 105 ms moves next from 100 to 200. Waking at 350 ms would leave it at 200,
        // already past, so it becomes 450; the missed readings are not made up, and the one taken
        // covers the whole gap.
        if (now >= next) {
            report(check.take());
            next += tick;
            if (next <= now)
                next = now + tick;
        }
        // The level callbacks never end a stream themselves, so one that is no longer active has
        // failed; an error code counts the same.
        for (PaStream *stream : streams)
            if (Pa_IsStreamActive(stream) != 1)
                return "The sound stream stopped";
        // The stall test goes by played frames alone; input that stops coming shows up as readings
        // with zero frames.
        if (check.played() != lastPlayed) {
            lastPlayed = check.played();
            lastChange = now;
        } else if (now - lastChange > stallLimit) {
            return "The sound stream stopped delivering audio (the host stalled)";
        }
    }
    // A normal end lets queued audio play out before the destructors close the streams; the error
    // returns above skip this and leave the streams to be aborted.
    QuietStderr quiet;
    for (PaStream *stream : streams)
        Pa_StopStream(stream);
    return {};
}
