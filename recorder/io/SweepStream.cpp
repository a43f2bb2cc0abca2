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
    while (frames * 2 <= static_cast<unsigned long>(rate) / 20)
        frames *= 2;
    return frames;
}

int outputChannelCount(const SweepStream::Route &route)
{
    // Some devices open only in pairs; the extra channels stay silent.
    return std::min(std::max(route.outputChannel + 1, 2), route.output->maxOutputChannels);
}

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

struct Shared {
    const float *signal = nullptr;
    float *recording = nullptr;
    std::size_t total = 0;
    int outChannels = 1;
    int outChannel = 0;
    int inChannels = 1;
    int inChannel = 0;
    std::atomic<std::size_t> played{0};
    std::atomic<std::size_t> recorded{0};
    std::atomic<int> dropouts{0};
    // Separate streams only: the recorded frame count when output began,
    // and room to record before and after it.
    std::atomic<std::size_t> outputStart{0};
    std::atomic<bool> outputStarted{false};
    std::size_t capacity = 0;
};

constexpr PaStreamCallbackFlags xrunFlags = paInputUnderflow | paInputOverflow | paOutputUnderflow | paOutputOverflow;

void play(Shared &s, float *out, unsigned long frames, std::size_t from)
{
    for (unsigned long f = 0; f < frames; ++f) {
        const std::size_t p = from + f;
        const float v = p < s.total ? s.signal[p] : 0.0f;
        for (int c = 0; c < s.outChannels; ++c)
            out[f * s.outChannels + c] = c == s.outChannel ? v : 0.0f;
    }
}

void take(Shared &s, const float *in, unsigned long frames, std::size_t to, std::size_t limit)
{
    for (unsigned long f = 0; f < frames && to + f < limit; ++f)
        s.recording[to + f] = in ? in[f * s.inChannels + s.inChannel] : 0.0f;
}

int duplexCallback(const void *input, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                   PaStreamCallbackFlags flags, void *user)
{
    auto &s = *static_cast<Shared *>(user);
    if (flags & xrunFlags)
        s.dropouts.fetch_add(1, std::memory_order_relaxed);
    // An input buffer the host could not fill yet arrives as made-up silence;
    // the captured audio it stands for comes in later callbacks. Keeping the
    // silence would shift the rest of the recording against the playback, so
    // the recording only advances on real input.
    const std::size_t pos = s.played.load(std::memory_order_relaxed);
    play(s, static_cast<float *>(output), frames, pos);
    s.played.store(pos + frames, std::memory_order_release);
    const std::size_t rec = s.recorded.load(std::memory_order_relaxed);
    if (!(flags & paInputUnderflow)) {
        take(s, static_cast<const float *>(input), frames, rec, s.total);
        s.recorded.store(rec + frames, std::memory_order_release);
    }
    return rec + frames >= s.total && pos + frames >= s.total ? paComplete : paContinue;
}

int outputCallback(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                   PaStreamCallbackFlags flags, void *user)
{
    auto &s = *static_cast<Shared *>(user);
    if (flags & xrunFlags)
        s.dropouts.fetch_add(1, std::memory_order_relaxed);
    if (!s.outputStarted.load(std::memory_order_relaxed)) {
        s.outputStart.store(s.recorded.load(std::memory_order_acquire), std::memory_order_relaxed);
        s.outputStarted.store(true, std::memory_order_release);
    }
    const std::size_t pos = s.played.load(std::memory_order_relaxed);
    play(s, static_cast<float *>(output), frames, pos);
    s.played.store(pos + frames, std::memory_order_release);
    return pos + frames >= s.total ? paComplete : paContinue;
}

int inputCallback(const void *input, void *, unsigned long frames, const PaStreamCallbackTimeInfo *,
                  PaStreamCallbackFlags flags, void *user)
{
    auto &s = *static_cast<Shared *>(user);
    if (flags & xrunFlags)
        s.dropouts.fetch_add(1, std::memory_order_relaxed);
    const std::size_t pos = s.recorded.load(std::memory_order_relaxed);
    take(s, static_cast<const float *>(input), frames, pos, s.capacity);
    s.recorded.store(pos + frames, std::memory_order_release);
    if (s.outputStarted.load(std::memory_order_acquire) &&
        pos + frames >= s.outputStart.load(std::memory_order_relaxed) + s.total)
        return paComplete;
    return pos + frames >= s.capacity ? paComplete : paContinue;
}

std::string errorText(const char *what, PaError err)
{
    return std::string(what) + ": " + Pa_GetErrorText(err);
}

// Waits until every stream has run its course, the user interrupts, or the
// host stops calling back; a stalled stream counts as a failure.
std::string watch(const std::vector<PaStream *> &streams, std::size_t goal, const std::atomic<std::size_t> &counter,
                  const std::atomic<bool> &interrupted, const std::function<void(double)> &progress)
{
    using namespace std::chrono;
    constexpr auto stallLimit = seconds(3);
    auto lastChange = steady_clock::now();
    std::size_t lastCount = 0;
    int lastTenth = -1;
    for (;;) {
        std::this_thread::sleep_for(milliseconds(20));
        if (interrupted.load())
            return "Interrupted";
        const std::size_t count = counter.load(std::memory_order_acquire);
        const int tenth = static_cast<int>(10.0 * static_cast<double>(std::min(count, goal)) / goal);
        if (tenth != lastTenth && progress) {
            progress(tenth / 10.0);
            lastTenth = tenth;
        }
        bool active = false;
        for (PaStream *stream : streams) {
            const PaError a = Pa_IsStreamActive(stream);
            if (a < 0)
                return errorText("The sound stream failed", a);
            active = active || a == 1;
        }
        if (!active)
            return count >= goal ? std::string()
                                 : "The sound stream stopped before the sweep was recorded (the host underran; at a "
                                   "rate other than the device's own, try a device or sink running at that rate)";
        if (count != lastCount) {
            lastCount = count;
            lastChange = steady_clock::now();
        } else if (steady_clock::now() - lastChange > stallLimit) {
            return "The sound stream stopped delivering audio (the host stalled; at a rate other than the "
                   "device's own, try a device or sink running at that rate)";
        }
    }
}

// A callback that is late under load makes the host drop or pad audio, which
// shifts the recording against the playback; a real-time thread keeps up.
void realtime(PaStream *stream)
{
#if defined(__linux__)
    const PaHostApiInfo *api = Pa_GetHostApiInfo(Pa_GetDefaultHostApi());
    if (api && api->type == paALSA)
        PaAlsa_EnableRealtimeScheduling(stream, 1);
#else
    (void)stream;
#endif
}

class OpenStream {
public:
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
    if (route.inputChannel < 0 || route.inputChannel >= route.input->maxInputChannels)
        return "Input channel " + std::to_string(route.inputChannel) + " does not exist on device #" +
               std::to_string(route.input->number) + " (it has " + std::to_string(route.input->maxInputChannels) +
               ", numbered from 0)";
    QuietStderr quiet;
    const PaStreamParameters out = outputParameters(route);
    const PaStreamParameters in = inputParameters(route);
    if (Pa_IsFormatSupported(nullptr, &out, route.rate) != paFormatIsSupported)
        return "Playback device #" + std::to_string(route.output->number) + " does not accept the rate " +
               std::to_string(route.rate);
    if (Pa_IsFormatSupported(&in, nullptr, route.rate) != paFormatIsSupported)
        return "Recording device #" + std::to_string(route.input->number) + " does not accept the rate " +
               std::to_string(route.rate);
    return {};
}

SweepStream::Result SweepStream::run(const Route &route, const std::vector<float> &signal,
                                     const std::atomic<bool> &interrupted, const std::function<void(double)> &progress)
{
    Result result;
    Shared s;
    s.signal = signal.data();
    s.total = signal.size();
    s.outChannels = outputChannelCount(route);
    s.outChannel = route.outputChannel;
    s.inChannels = inputParameters(route).channelCount;
    s.inChannel = route.inputChannel;

    const PaStreamParameters out = outputParameters(route);
    const PaStreamParameters in = inputParameters(route);

    OpenStream duplex;
    PaError err;
    {
        QuietStderr quiet;
        err = Pa_IsFormatSupported(&in, &out, route.rate) == paFormatIsSupported
                  ? Pa_OpenStream(&duplex.stream, &in, &out, route.rate, framesPerBuffer(route.rate), paClipOff,
                                  duplexCallback, &s)
                  : paInvalidDevice;
    }
    if (err == paNoError) {
        result.fullDuplex = true;
        result.recording.assign(s.total, 0.0f);
        s.recording = result.recording.data();
        realtime(duplex.stream);
        {
            QuietStderr quiet;
            err = Pa_StartStream(duplex.stream);
        }
        if (err != paNoError) {
            result.problem = errorText("The sound stream did not start", err);
            return result;
        }
        result.problem = watch({duplex.stream}, s.total, s.played, interrupted, progress);
        result.dropouts = s.dropouts.load();
        if (result.problem.empty()) {
            QuietStderr quiet;
            Pa_StopStream(duplex.stream);
        }
        return result;
    }
    duplex.stream = nullptr;

    // Two streams: recording starts first and runs until it holds the whole
    // signal counted from the moment output began.
    const std::size_t slack = static_cast<std::size_t>(route.rate) * 2;
    s.capacity = s.total + slack;
    std::vector<float> buffer(s.capacity, 0.0f);
    s.recording = buffer.data();
    OpenStream inStream;
    OpenStream outStream;
    {
        QuietStderr quiet;
        err = Pa_OpenStream(&inStream.stream, &in, nullptr, route.rate, framesPerBuffer(route.rate), paClipOff,
                            inputCallback, &s);
        if (err != paNoError)
            inStream.stream = nullptr;
    }
    if (err != paNoError) {
        result.problem = errorText("The recording device could not be opened", err);
        return result;
    }
    {
        QuietStderr quiet;
        err = Pa_OpenStream(&outStream.stream, nullptr, &out, route.rate, framesPerBuffer(route.rate), paClipOff,
                            outputCallback, &s);
        if (err != paNoError)
            outStream.stream = nullptr;
    }
    if (err != paNoError) {
        result.problem = errorText("The playback device could not be opened", err);
        return result;
    }
    {
        QuietStderr quiet;
        err = Pa_StartStream(inStream.stream);
        if (err == paNoError)
            err = Pa_StartStream(outStream.stream);
    }
    if (err != paNoError) {
        result.problem = errorText("The sound streams did not start", err);
        return result;
    }
    result.problem = watch({outStream.stream}, s.total, s.played, interrupted, progress);
    if (result.problem.empty()) {
        // Playback is done; the recording still has to catch up with it.
        result.problem = watch({inStream.stream}, s.total + s.outputStart.load(), s.recorded, interrupted, {});
    }
    result.dropouts = s.dropouts.load();
    if (!result.problem.empty())
        return result;
    const std::size_t start = s.outputStart.load();
    if (start + s.total > s.capacity) {
        result.problem = "The playback stream started too late after the recording stream";
        return result;
    }
    result.recording.assign(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                            buffer.begin() + static_cast<std::ptrdiff_t>(start + s.total));
    return result;
}
