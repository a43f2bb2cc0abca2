// rec_imp: lists the sound devices, or measures one impulse response with an
// exponential sine sweep. Started as rec_impAsio it uses the ASIO (JACK on
// Linux) host API, under any other name the system's default one.

#include "MeasurementRun.h"
#include "RecordArguments.h"
#include "ReportText.h"
#include "dsp/PinkNoise.h"
#include "io/AudioHost.h"
#include "io/DeviceProbe.h"
#include "io/OutputFile.h"
#include "io/SweepStream.h"
#include "io/SweepTransfer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace {

// Set by onSignal and polled by the code that runs. Nothing sets it back, so one signal ends
// whatever stage the run is in or comes to next.
std::atomic<bool> interrupted{false};
// Set by the thread of watchStandardInput and read by levelCheck. It lives at namespace scope
// because that thread is detached and may outlast the function that started it.
std::atomic<bool> inputClosed{false};

// Does no more than store a flag, since very little is allowed inside a signal handler; messages
// and clean-up are left to the code that polls it. std::signal takes a plain function, hence the C
// linkage.
extern "C" void onSignal(int)
{
    interrupted.store(true);
}

void usage(const char *program)
{
    // The text holds five %s, one for each form, and program is passed five times to match; a new
    // form needs both.
    std::printf("Usage:\n"
                "  %s -l\n"
                "      list the sound devices and the sample rates they accept\n"
                "  %s OUTFILE RATE STARTHZ ENDHZ SECONDS OUTCH:OUTDEV INCH:INDEV [--timing-reference=CH]\n"
                "      [--prefilter=FILE --prefilter-channel=N]\n"
                "      play a sweep from STARTHZ to ENDHZ lasting SECONDS on output channel OUTCH of\n"
                "      device OUTDEV, record input channel INCH of device INDEV, and write the impulse\n"
                "      response to OUTFILE as headerless mono 32-bit float at RATE; with a timing\n"
                "      reference a chirp on output channel CH comes first and its arrival is time zero;\n"
                "      with a prefilter the sweep is played through channel N (1 or 2) of the stereo\n"
                "      32-bit float WAV FILE at its recommended preamp, and the response includes it\n"
                "  %s -c RATE SECONDS OUTCH:OUTDEV INCH:INDEV\n"
                "      play pink noise at the sweep's level on OUTCH for at most SECONDS seconds and print the\n"
                "      level of INCH every 100 ms, until interrupted or until standard input closes\n"
                "  %s --write-stream STREAM RATE STARTHZ ENDHZ SECONDS OUTCH [options as above]\n"
                "      write what that record run plays to STREAM: interleaved 32-bit float, max(OUTCH, CH) + 1\n"
                "      channels\n"
                "  %s --from-capture CAPTURE OUTFILE RATE STARTHZ ENDHZ SECONDS OUTCH [options as above]\n"
                "      measure from CAPTURE (mono 32-bit float, the input channel of that run from the stream's\n"
                "      first frame) as a record run does after its recording\n",
                program, program, program, program, program);
}

// Which host API the run uses, and whether it stands in for the build's own.
std::string hostLines(const AudioHost &host)
{
    std::string text = "Host API: " + host.hostApiName() + "\n";
    if (!host.note().empty())
        text += "Host API note: " + host.note() + "\n";
    return text;
}

// Problems go to the error output with status 1, without a failure line. Finding no devices is not
// an error and returns 0.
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
    // Written with fputs instead of as a format, so a percent sign in a device name is printed as
    // it stands.
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

// For errors without a Failure kind; levelCheck and writeStream use it for their own. The result
// is the exit status, which callers return directly.
int fail(const std::string &message)
{
    return MeasurementRun::fail(message);
}

// The form for runs whose failure has a kind with a fixed reason text, as in record and
// fromCapture.
int fail(ReportText::Failure failure, const std::string &message)
{
    return MeasurementRun::fail(failure, message);
}

ReportText::Failure reportedFailure(SweepStream::Failure failure)
{
    using F = SweepStream::Failure;
    // Kinds with a counterpart map one to one. none is listed just to complete the switch, because
    // record calls this only after a failure, and it ends in the device reason together with
    // F::device.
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

// The filter a run's sweep is played through, where the arguments name one.
// False, with the run failed and its status in `status`, when it cannot be used.
bool prefilterOf(const RecordArguments &a, std::optional<Prefilter> &prefilter, int &status)
{
    std::string error;
    prefilter = MeasurementRun::loadPrefilter(a, error);
    // error alone decides, not whether prefilter holds a value, so it has to start out empty. On
    // failure the message is already reported when this returns, and the caller just passes status
    // on.
    if (error.empty())
        return true;
    status = fail(ReportText::Failure::filter, error);
    return false;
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
    // The playback device is reported first when both are missing. check runs only once both were
    // found, so it is not handed a route that lacks one. Its result is assigned even when empty,
    // which also clears any older text in the caller's string.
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
    // Detached, because a blocking read could not be ended to join the thread. It touches only its
    // own buffer and inputClosed, so levelCheck may return while it still waits.
    std::thread([] {
        char buffer[256];
        for (;;) {
#ifdef _WIN32
            // The bytes themselves are thrown away; 0 means the input has ended and a negative
            // number is an error, and both leave the loop.
            const int n = _read(0, buffer, sizeof buffer);
            if (n <= 0)
                break;
#else
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // A signal can break off the read with EINTR, which says nothing about the input, so
            // the loop reads again. Other errors count as closed.
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
#endif
        }
        // With an input that is empty from the start, such as /dev/null, this happens at once and
        // the level check stops early.
        inputClosed.store(true);
    }).detach();
}

int levelCheck(AudioHost::Build build, const std::vector<std::string> &args)
{
    // Installed before anything else, so an early interrupt sets the flag and is noticed once the
    // check runs.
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
    // Finds the smallest power of two that covers four seconds: at 48000 Hz the target is 192000
    // frames, 131072 falls short, and 262144 gives a loop of about 5.5 s.
    std::size_t loopLength = 1;
    while (loopLength < static_cast<std::size_t>(a->rate) * 4)
        loopLength *= 2;
    // Band and level are read back from sweepLevel, so the noise follows the sweep object and not
    // separate numbers. The upper end handed to it is 21000 Hz at a rate of 48000 and 19845 Hz at
    // 44100, where 0.45 of the rate is the smaller.
    const auto noise =
        PinkNoise::loop(a->rate, sweepLevel.startHz(), sweepLevel.endHz(), sweepLevel.level(), loopLength);
    std::fputs(hostLines(host).c_str(), stdout);
    std::printf("Level check: pink noise %g Hz to %g Hz, peak %.1f dBFS, on channel %d of device #%d (%s)\n",
                sweepLevel.startHz(), sweepLevel.endHz(), 20.0 * std::log10(sweepLevel.level()), route->outputChannel,
                route->output->number, route->output->name.c_str());
    std::printf("Listening to channel %d of device #%d (%s) for at most %g s\n", route->inputChannel,
                route->input->number, route->input->name.c_str(), a->seconds);
    std::fflush(stdout);
    // Started only after all refusals above, so a refused command returns without a thread waiting
    // on its input.
    watchStandardInput();

    // The first function is the stop condition and joins both flags; the second prints each
    // reading and flushes it, since output to a pipe would otherwise sit in the buffer. An empty
    // result means the check ended normally, and being stopped counts as normal.
    const std::string problem = SweepStream::runLevelCheck(
        *route, noise, a->seconds, [] { return interrupted.load() || inputClosed.load(); },
        [](const LevelCheck::Reading &r) {
            std::printf("%s\n", ReportText::levelLine(r.peak, r.rms).c_str());
            std::fflush(stdout);
        });
    if (!problem.empty())
        return fail(problem);
    // An interrupt is tested first and wins when both flags are set. With neither set, the given
    // seconds have run out.
    std::printf("Level check ended: %s\n", interrupted.load()   ? "interrupted"
                                           : inputClosed.load() ? "standard input closed"
                                                                : "time is up");
    std::fflush(stdout);
    return 0;
}

// Goes through arguments, output file, filter and devices before the stream starts, so no sound is
// played for a run that these checks refuse. Each step reports its own Failure kind and returns at
// once, so a failed run gets one failure line.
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
    // Asked only after parsing, so a wrong command line is reported as such and not as a file
    // problem.
    if (!out.open())
        return fail(Failure::fileNotWritten, "Cannot write the output file \"" + a->outFile + "\"");
    // Catches a signal that came during the steps so far, before the filter is loaded and the
    // sound system is opened.
    if (interrupted.load())
        return fail(Failure::interrupted, "Interrupted");
    std::optional<Prefilter> prefilter;
    // prefilterOf has already reported the failure; calling fail again would print a second line.
    if (int status = 0; !prefilterOf(*a, prefilter, status))
        return status;

    AudioHost host(build);
    if (!host.problem().empty())
        return fail(Failure::device, host.problem());
    const auto routed = routeOf(host, *a, error);
    if (!routed)
        return fail(Failure::device, error);
    // Refers into routed, which has to stay alive and unchanged until the end of the function.
    const SweepStream::Route &route = *routed;
    // The filter moves into run, so the local prefilter is not to be used from here on. The
    // signals played below come from run, which therefore stays alive for the whole stream.
    MeasurementRun run(*a, std::move(prefilter));

    std::fputs(hostLines(host).c_str(), stdout);
    std::printf("Playing on channel %d of device #%d (%s)\n", route.outputChannel, route.output->number,
                route.output->name.c_str());
    std::printf("Recording channel %d of device #%d (%s)\n", route.inputChannel, route.input->number,
                route.input->name.c_str());
    std::fputs(run.planLines().c_str(), stdout);
    std::fflush(stdout);

    // The stream gets the flag itself, not its present value, so a signal during playback can
    // still reach it. done is a fraction from which the callback makes a whole percentage: 0.416
    // prints as 42, padded to three places. Flushing shows progress at once even through a pipe.
    auto result = SweepStream::run(route, run.signals().measured, run.signals().reference, run.layout().measuredFrom(),
                                   interrupted, [](double done) {
                                       std::printf("Recording %3d%%\n", static_cast<int>(std::lround(done * 100.0)));
                                       std::fflush(stdout);
                                   });
    // The kind selects the fixed reason and problem carries the details. The recording is used
    // only when there was no failure.
    if (result.failure != SweepStream::Failure::none)
        return fail(reportedFailure(result.failure), result.problem);
    std::printf("%s\n", result.fullDuplex
                            ? "Stream: one full-duplex stream (the same delay in every run where the host keeps it)"
                            : "Stream: separate playback and recording streams (the delay may "
                              "vary by a few milliseconds from run to run)");
    // The recording is moved out, so result no longer holds it. What finish returns is the exit
    // status of the run.
    return run.finish(std::move(result.recording), out, interrupted);
}

// What a record run with these arguments plays, interleaved, to a file: the
// measured channel and the reference's, every other channel silent.
int writeStream(const std::vector<std::string> &args)
{
    std::string error;
    const auto a = RecordArguments::parseOffline(args, RecordArguments::Offline::writeStream, error);
    if (!a)
        return fail(error);
    OutputFile out(a->streamFile);
    if (!out.open())
        return fail("Cannot write the stream file \"" + a->streamFile + "\"");
    std::optional<Prefilter> prefilter;
    if (int status = 0; !prefilterOf(*a, prefilter, status))
        return status;
    const MeasurementRun run(*a, std::move(prefilter));
    const auto &signals = run.signals();
    // Just wide enough for the highest channel in use: output 0 with reference 3 makes 4 channels.
    // Without a reference the -1 loses to the output channel, so output 0 alone gives a mono file.
    const int channels = std::max(a->outputChannel, a->referenceChannel) + 1;
    SweepTransfer transfer(signals.measured, channels, a->outputChannel, 1, 0, run.layout().measuredFrom());
    // referenceChannel is -1 when no reference was asked for, so it is used only where there is a
    // signal to go with it.
    if (!signals.reference.empty())
        transfer.addReference(signals.reference, a->referenceChannel);
    // One float for each channel of each frame, 480000 frames of 4 channels making 1920000. The
    // vector starts at zero, so channels that get no signal stay silent.
    std::vector<float> frames(signals.measured.size() * static_cast<std::size_t>(channels));
    transfer.play(frames.data(), signals.measured.size(), 0);
    // The commit is tried only after a complete write, so a failed write does not go on to it. The
    // file's own explanation is added when there is one.
    if (!out.write(frames) || !out.commit())
        return fail("Writing the stream file \"" + a->streamFile + "\" failed" +
                    (out.problem().empty() ? std::string() : ": " + out.problem()));
    std::printf("Stream: %zu frames of %d channels at %d Hz, written to %s\n", signals.measured.size(), channels,
                a->rate, a->streamFile.c_str());
    return 0;
}

// A record run's whole way from its capture on, with the capture read from a
// file: the same checks, file and report as a live run.
int fromCapture(const std::vector<std::string> &args)
{
    using ReportText::Failure;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The output is the second name in this form, as args[0] is the capture. main passes on any
    // number of arguments, so args[1] is touched only where it exists.
    OutputFile out(args.size() > 1 ? std::filesystem::path(args[1]) : std::filesystem::path());
    std::string error;
    const auto a = RecordArguments::parseOffline(args, RecordArguments::Offline::fromCapture, error);
    if (!a)
        return fail(Failure::commandLine, error);
    if (!out.open())
        return fail(Failure::fileNotWritten, "Cannot write the output file \"" + a->outFile + "\"");
    std::optional<Prefilter> prefilter;
    if (int status = 0; !prefilterOf(*a, prefilter, status))
        return status;
    auto capture = OutputFile::readFloats(a->streamFile, error);
    if (!capture)
        return fail(Failure::error, error);
    MeasurementRun run(*a, std::move(prefilter));
    // The length has to match frame for frame; nothing is trimmed or padded. A capture made with
    // other arguments, say 10 seconds where 5 are given now, is thus refused before it is
    // measured.
    if (capture->size() != run.signals().measured.size())
        return fail(Failure::error, "The capture \"" + a->streamFile + "\" holds " + std::to_string(capture->size()) +
                                        " frames; these arguments play " +
                                        std::to_string(run.signals().measured.size()));
    std::printf("Capture: %s, %zu frames\n", a->streamFile.c_str(), capture->size());
    std::fputs(run.planLines().c_str(), stdout);
    std::fflush(stdout);
    return run.finish(std::move(*capture), out, interrupted);
}

} // namespace

int main(int argc, char **argv)
{
    // argv[0] is read only when argc is above 0, since with no arguments at all it is a null
    // pointer.
    const AudioHost::Build build = AudioHost::buildFromProgramName(argc > 0 ? argv[0] : "");
    const char *program = argc > 0 ? argv[0] : "rec_imp";
    // Skips the program name where there is one. With argc at 0 both ends are argv and the list is
    // empty; a fixed argv + 1 would lie past the end.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
#ifdef SIGXFSZ
    // A file-size limit then fails the write itself, which the run reports,
    // instead of killing the program before it can say why.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        // Has to come before the count test further down: --write-stream with its six arguments
        // makes seven in all, and record would take it for a run with that word as the output
        // file.
        if (!args.empty() && (args[0] == "--write-stream" || args[0] == "--from-capture")) {
            const std::vector<std::string> rest(args.begin() + 1, args.end());
            // An exception here still has to produce a failure line, so it is caught before the
            // outer handler, which prints plain error text. The -l and -c forms rely on that outer
            // one.
            try {
                return args[0] == "--write-stream" ? writeStream(rest) : fromCapture(rest);
            } catch (const std::exception &e) {
                return fail(ReportText::Failure::error, e.what());
            }
        }
        // Only -l on its own lists the devices; with more arguments it is treated like any other
        // first word.
        if (args.size() == 1 && args[0] == "-l")
            return listDevices(build);
        if (!args.empty() && args[0] == "-c")
            return levelCheck(build, std::vector<std::string>(args.begin() + 1, args.end()));
        // The same range that RecordArguments::parse checks again. Other counts end in the usage
        // text without entering record, so no output file name is claimed for them.
        if (args.size() >= 7 && args.size() <= 7 + RecordArguments::maxOptions) {
            try {
                return record(build, args);
            } catch (const std::exception &e) {
                return fail(ReportText::Failure::error, e.what());
            }
        }
        usage(program);
        // A bare call gets the usage text alone; a wrong number of arguments also gets the error
        // line. Both return 2, apart from the 1 used for errors while listing.
        if (args.empty())
            return 2;
        std::fprintf(stderr,
                     "Error: expected -l or 7 arguments and the options --timing-reference=CH, --prefilter=FILE "
                     "and --prefilter-channel=N (4 after -c), got %zu\n",
                     args.size());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
}
