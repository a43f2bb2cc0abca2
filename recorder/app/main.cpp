// rec_imp: lists the sound devices, or measures one impulse response with an
// exponential sine sweep. Started as rec_impAsio it uses the ASIO (JACK on
// Linux) host API, under any other name the system's default one.

#include "RecordArguments.h"
#include "ReportText.h"
#include "dsp/ExponentialSweep.h"
#include "dsp/ImpulseExtraction.h"
#include "dsp/MeasurementLayout.h"
#include "dsp/PinkNoise.h"
#include "dsp/SweepDeconvolver.h"
#include "dsp/TimingReference.h"
#include "io/AudioHost.h"
#include "io/DeviceProbe.h"
#include "io/SweepStream.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> inputClosed{false};

extern "C" void onSignal(int)
{
    interrupted.store(true);
}

void usage(const char *program)
{
    std::printf("Usage:\n"
                "  %s -l\n"
                "      list the sound devices and the sample rates they accept\n"
                "  %s OUTFILE RATE STARTHZ ENDHZ SECONDS OUTCH:OUTDEV INCH:INDEV [--timing-reference=CH]\n"
                "      play a sweep from STARTHZ to ENDHZ lasting SECONDS on output channel OUTCH of\n"
                "      device OUTDEV, record input channel INCH of device INDEV, and write the impulse\n"
                "      response to OUTFILE as headerless mono 32-bit float at RATE; with a timing\n"
                "      reference a chirp on output channel CH comes first and its arrival is time zero\n"
                "  %s -c RATE SECONDS OUTCH:OUTDEV INCH:INDEV\n"
                "      play pink noise at the sweep's level on OUTCH for at most SECONDS seconds and print the\n"
                "      level of INCH every 100 ms, until interrupted or until standard input closes\n",
                program, program, program);
}

// Which host API the run uses, and whether it stands in for the build's own.
std::string hostLines(const AudioHost &host)
{
    std::string text = "Host API: " + host.hostApiName() + "\n";
    if (!host.note().empty())
        text += "Host API note: " + host.note() + "\n";
    return text;
}

int listDevices(AudioHost::Build build)
{
    AudioHost host(build);
    if (!host.problem().empty()) {
        std::fprintf(stderr, "Error: %s\n", host.problem().c_str());
        return 1;
    }
    // Probe everything first and print afterwards, in one piece, so nothing a
    // sound library says can land inside a record.
    std::string report = hostLines(host) + "\n";
    for (const auto &device : host.devices())
        report += ReportText::deviceRecord(DeviceProbe::probe(device));
    if (host.devices().empty())
        report += "No sound devices found\n";
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

// The impulse file is written beside its final name and renamed into place,
// so a failed or interrupted run never leaves a partial file. A file of the
// final name from an earlier run goes too: whatever moves the result on
// afterwards must not pass an old measurement off as this one.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path) : path_(std::move(path)), partial_(path_)
    {
        partial_ += ".partial";
    }
    ~OutputFile()
    {
        if (!committed_) {
            std::error_code ec;
            std::filesystem::remove(partial_, ec);
            if (std::filesystem::is_regular_file(path_, ec))
                std::filesystem::remove(path_, ec);
        }
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool open()
    {
        std::error_code ec;
        if (std::filesystem::is_directory(path_, ec))
            return false;
        stream_.open(partial_, std::ios::binary | std::ios::trunc);
        return stream_.good();
    }

    bool write(const std::vector<float> &samples)
    {
        for (float v : samples) {
            auto bits = std::bit_cast<std::uint32_t>(v);
            if constexpr (std::endian::native == std::endian::big)
                bits = (bits >> 24) | ((bits >> 8) & 0xff00u) | ((bits << 8) & 0xff0000u) | (bits << 24);
            char bytes[4];
            std::memcpy(bytes, &bits, 4);
            stream_.write(bytes, 4);
        }
        stream_.close();
        return !stream_.fail();
    }

    bool commit()
    {
        std::error_code ec;
        std::filesystem::rename(partial_, path_, ec);
        committed_ = !ec;
        return committed_;
    }

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path partial_;
    std::ofstream stream_;
    bool committed_ = false;
};

int fail(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    std::fflush(stderr);
    return 1;
}

// A record run ends with exactly one line for Quillet, which gives the first
// such line of the script's output to the left speaker and the next to the
// right: a failed run that printed none would move the right speaker's
// result onto the left label.
int fail(ReportText::Failure failure, const std::string &message)
{
    fail(message);
    std::printf("%s\n", ReportText::failureLine(failure).c_str());
    std::fflush(stdout);
    return 1;
}

ReportText::Failure reportedFailure(SweepStream::Failure failure)
{
    using F = SweepStream::Failure;
    switch (failure) {
    case F::droppedInput:
        return ReportText::Failure::droppedInput;
    case F::droppedOutput:
        return ReportText::Failure::droppedOutput;
    case F::stopped:
        return ReportText::Failure::stopped;
    case F::interrupted:
        return ReportText::Failure::interrupted;
    case F::none:
    case F::device:
        break;
    }
    return ReportText::Failure::device;
}

// The devices and channels of a command line, checked against the host.
// Empty when they are refused, with the reason in `error`.
std::optional<SweepStream::Route> routeOf(const AudioHost &host, const RecordArguments &a, std::string &error)
{
    SweepStream::Route route;
    route.output = host.device(a.outputDevice);
    route.input = host.device(a.inputDevice);
    route.outputChannel = a.outputChannel;
    route.inputChannel = a.inputChannel;
    route.rate = a.rate;
    route.referenceChannel = a.referenceChannel;
    if (!route.output)
        error = "There is no playback device #" + std::to_string(a.outputDevice) + " (rec_imp -l lists them)";
    else if (!route.input)
        error = "There is no recording device #" + std::to_string(a.inputDevice) + " (rec_imp -l lists them)";
    else
        error = SweepStream::check(route);
    if (!error.empty())
        return std::nullopt;
    return route;
}

// Standard input closing is the caller's way to stop a level check where it
// cannot send a signal. Read with the plain system call, never through stdio,
// whose lock the exit would otherwise wait for.
void watchStandardInput()
{
    std::thread([] {
        char buffer[256];
        for (;;) {
#ifdef _WIN32
            const int n = _read(0, buffer, sizeof buffer);
            if (n <= 0)
                break;
#else
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
#endif
        }
        inputClosed.store(true);
    }).detach();
}

int levelCheck(AudioHost::Build build, const std::vector<std::string> &args)
{
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::string error;
    const auto a = RecordArguments::parseLevelCheck(args, error);
    if (!a)
        return fail(error);
    AudioHost host(build);
    if (!host.problem().empty())
        return fail(host.problem());
    const auto route = routeOf(host, *a, error);
    if (!route)
        return fail(error);

    // The sweep's band and peak level; a loop of a few seconds does not
    // repeat audibly.
    const ExponentialSweep sweepLevel(a->rate, 20.0, std::min(21000.0, a->rate * 0.45), 1.0);
    std::size_t loopLength = 1;
    while (loopLength < static_cast<std::size_t>(a->rate) * 4)
        loopLength *= 2;
    const auto noise =
        PinkNoise::loop(a->rate, sweepLevel.startHz(), sweepLevel.endHz(), sweepLevel.level(), loopLength);
    std::fputs(hostLines(host).c_str(), stdout);
    std::printf("Level check: pink noise %g Hz to %g Hz, peak %.1f dBFS, on channel %d of device #%d (%s)\n",
                sweepLevel.startHz(), sweepLevel.endHz(), 20.0 * std::log10(sweepLevel.level()), route->outputChannel,
                route->output->number, route->output->name.c_str());
    std::printf("Listening to channel %d of device #%d (%s) for at most %g s\n", route->inputChannel,
                route->input->number, route->input->name.c_str(), a->seconds);
    std::fflush(stdout);
    watchStandardInput();

    const std::string problem = SweepStream::runLevelCheck(
        *route, noise, a->seconds, [] { return interrupted.load() || inputClosed.load(); },
        [](const LevelCheck::Reading &r) {
            std::printf("%s\n", ReportText::levelLine(r.peak, r.rms).c_str());
            std::fflush(stdout);
        });
    if (!problem.empty())
        return fail(problem);
    std::printf("Level check ended: %s\n", interrupted.load()   ? "interrupted"
                                           : inputClosed.load() ? "standard input closed"
                                                                : "time is up");
    std::fflush(stdout);
    return 0;
}

int record(AudioHost::Build build, const std::vector<std::string> &args)
{
    using ReportText::Failure;
    // From here on an interrupt ends the run through the clean-up below.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Claimed before anything is checked, so a refused run clears the name too.
    OutputFile out(args.empty() ? std::filesystem::path() : std::filesystem::path(args[0]));
    std::string error;
    const auto a = RecordArguments::parse(args, error);
    if (!a)
        return fail(Failure::commandLine, error);
    if (!out.open())
        return fail(Failure::fileNotWritten, "Cannot write the output file \"" + a->outFile + "\"");
    if (interrupted.load())
        return fail(Failure::interrupted, "Interrupted");

    AudioHost host(build);
    if (!host.problem().empty())
        return fail(Failure::device, host.problem());
    const auto routed = routeOf(host, *a, error);
    if (!routed)
        return fail(Failure::device, error);
    const SweepStream::Route &route = *routed;

    const ExponentialSweep sweep(a->rate, a->startHz, a->endHz, a->seconds);
    const bool withReference = route.referenceChannel >= 0;
    const MeasurementLayout layout(a->rate, sweep.samples().size(), withReference);
    std::vector<float> signal(layout.totalFrames(), 0.0f);
    std::copy(sweep.samples().begin(), sweep.samples().end(),
              signal.begin() + static_cast<std::ptrdiff_t>(layout.sweepStart()));
    // The reference shares the sweep's channel when that is the reference
    // speaker itself; the two never overlap in time.
    const TimingReference reference(a->rate);
    std::vector<float> referenceSignal;
    if (withReference) {
        std::vector<float> &target = route.referenceChannel == route.outputChannel ? signal : referenceSignal;
        if (&target == &referenceSignal)
            referenceSignal.assign(signal.size(), 0.0f);
        std::copy(reference.chirp().samples().begin(), reference.chirp().samples().end(),
                  target.begin() + static_cast<std::ptrdiff_t>(layout.referenceStart()));
    }
    // The clock markers on the measured channel, before the sweep and after its tail.
    for (const std::size_t at : {layout.startMarkerStart(), layout.endMarkerStart()})
        std::copy(reference.chirp().samples().begin(), reference.chirp().samples().end(),
                  signal.begin() + static_cast<std::ptrdiff_t>(at));
    // Planned before the sweep plays, so a lack of memory shows at once.
    SweepDeconvolver deconvolver(sweep, signal.size());

    std::fputs(hostLines(host).c_str(), stdout);
    std::printf("Playing on channel %d of device #%d (%s)\n", route.outputChannel, route.output->number,
                route.output->name.c_str());
    std::printf("Recording channel %d of device #%d (%s)\n", route.inputChannel, route.input->number,
                route.input->name.c_str());
    std::printf("Sweep: %g Hz to %g Hz in %g s at %d Hz, peak level %.1f dBFS\n", a->startHz, a->endHz, a->seconds,
                a->rate, 20.0 * std::log10(sweep.level()));
    if (withReference)
        std::printf("Timing reference: a %g Hz to %g Hz chirp on channel %d, %.2f s before the sweep\n",
                    MeasurementLayout::referenceStartHz, MeasurementLayout::referenceEndHz, route.referenceChannel,
                    static_cast<double>(layout.referenceWindow()) / a->rate);
    std::printf("Clock markers: the timing chirp on channel %d, before the sweep and after its tail\n",
                route.outputChannel);
    std::fflush(stdout);

    const auto result =
        SweepStream::run(route, signal, referenceSignal, layout.measuredFrom(), interrupted, [](double done) {
            std::printf("Recording %3d%%\n", static_cast<int>(std::lround(done * 100.0)));
            std::fflush(stdout);
        });
    if (result.failure != SweepStream::Failure::none)
        return fail(reportedFailure(result.failure), result.problem);
    std::printf("%s\n", result.fullDuplex
                            ? "Stream: one full-duplex stream (the same delay in every run where the host keeps it)"
                            : "Stream: separate playback and recording streams (the delay may "
                              "vary by a few milliseconds from run to run)");

    float peak = 0.0f;
    for (float v : result.recording)
        peak = std::max(peak, std::fabs(v));
    const bool clipped = peak >= 0.999f;

    const auto extracted = ImpulseExtraction::run(layout, reference, deconvolver, result.recording);
    const auto &drift = extracted.drift;
    if (extracted.problem == ImpulseExtraction::Problem::slipped) {
        char slip[64];
        std::snprintf(slip, sizeof slip, "%.1f ms",
                      std::fabs(drift.ppm) * 1e-6 *
                          static_cast<double>(layout.endMarkerStart() - layout.startMarkerStart()) * 1000.0 / a->rate);
        return fail(Failure::droppedInput,
                    std::string("The sound stream dropped input: the recording slipped by ") + slip +
                        " against the playback between the clock markers, more than two clocks at one rate drift "
                        "(audio the host lost or made up without saying so, or devices not both at " +
                        std::to_string(a->rate) + " Hz)");
    }
    // Not printed for a slip: Quillet would take it for a drift it corrected.
    if (drift.measured)
        std::printf("Clock drift: %+.1f ppm\n", drift.ppm);
    else
        std::printf("Clock drift: not measured (%s); no correction\n", drift.problem.c_str());
    if (extracted.resampled)
        std::printf("Clock drift corrected: the recording was resampled onto the playback's clock\n");
    if (extracted.arrival) {
        const auto &arrival = *extracted.arrival;
        if (extracted.problem == ImpulseExtraction::Problem::referenceMoved) {
            char moved[64];
            std::snprintf(moved, sizeof moved, "%.1f ms",
                          static_cast<double>(extracted.markerAfterReference) * 1000.0 / a->rate);
            return fail(Failure::droppedInput,
                        std::string("The sound stream dropped input: the host's delay moved by ") + moved +
                            " between the timing reference and the sweep (audio the host lost or made up without "
                            "saying so)");
        }
        if (extracted.problem == ImpulseExtraction::Problem::noReference)
            return fail(Failure::noReference,
                        "The timing reference on channel " + std::to_string(route.referenceChannel) +
                            " was not heard (its pulse stands only " + std::to_string(arrival.clarity) +
                            " times above the rest; is that speaker connected and loud enough?)");
        std::printf("Timing reference: arrived after %zu samples (clarity %.0f); its arrival is sample %zu\n",
                    arrival.delay, arrival.clarity, layout.preRoll());
    }
    const auto &response = extracted.response;
    if (interrupted.load())
        return fail(Failure::interrupted, "Interrupted");
    if (!out.write(response))
        return fail(Failure::fileNotWritten, "Writing the output file \"" + a->outFile + "\" failed");
    if (interrupted.load())
        return fail(Failure::interrupted, "Interrupted");
    if (!out.commit())
        return fail(Failure::fileNotWritten, "The output file \"" + a->outFile + "\" could not be put in place");

    const auto peakAt =
        static_cast<std::size_t>(std::max_element(response.begin(), response.end(),
                                                  [](float x, float y) { return std::fabs(x) < std::fabs(y); }) -
                                 response.begin());
    std::printf("Impulse response: %zu samples, peak %.4f at sample %zu (pre-roll %zu)\n", response.size(),
                std::fabs(response[peakAt]), peakAt, layout.preRoll());
    std::printf("Written: %s\n", a->outFile.c_str());
    // Quillet gives the first of these lines to the left speaker and every
    // later one to the right, so a run prints exactly one of them.
    if (clipped)
        std::printf("%s\n", ReportText::clippingWarning());
    else
        std::printf("%s\n", ReportText::peakMicLevelLine(peak).c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const AudioHost::Build build = AudioHost::buildFromProgramName(argc > 0 ? argv[0] : "");
    const char *program = argc > 0 ? argv[0] : "rec_imp";
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    try {
        if (args.size() == 1 && args[0] == "-l")
            return listDevices(build);
        if (!args.empty() && args[0] == "-c")
            return levelCheck(build, std::vector<std::string>(args.begin() + 1, args.end()));
        if (args.size() == 7 || args.size() == 8) {
            try {
                return record(build, args);
            } catch (const std::exception &e) {
                return fail(ReportText::Failure::error, e.what());
            }
        }
        usage(program);
        if (args.empty())
            return 2;
        std::fprintf(stderr, "Error: expected -l or 7 arguments (8 with --timing-reference=CH, 4 after -c), got %zu\n",
                     args.size());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
}
