/*
 * Prepares the signals one sweep measurement plays, then turns the captured recording into an
 * impulse response file and a printed report. The constructor builds the signals, which the caller
 * plays before handing the capture to finish(). That runs the extraction, lets report() decide
 * whether the result may be used, and only then calls write(). Failures pass through fail(), whose
 * status of 1 travels back as the exit status.
 */
#include "MeasurementRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Members are initialised in the order the class declares them, and each uses earlier ones: the
// layout needs the sweep's length, and the signals need the layout, reference and prefilter.
// Moving a declaration in the header could make one read a member not yet built. The parameter is
// moved from, so later initialisers must use prefilter_.
MeasurementRun::MeasurementRun(const RecordArguments &arguments, std::optional<Prefilter> prefilter)
    : args_(arguments), sweep_(args_.rate, args_.startHz, args_.endHz, args_.seconds),
      layout_(args_.rate, sweep_.samples().size(), args_.referenceChannel >= 0), reference_(args_.rate),
      prefilter_(std::move(prefilter)),
      signals_(layout_.signals(prefilter_ ? prefilter_->apply(sweep_.samples()) : sweep_.samples(),
                               reference_.chirp().samples(), args_.referenceChannel == args_.outputChannel)),
      // Planned before the sweep plays, so a lack of memory shows at once.
      deconvolver_(std::make_unique<SweepDeconvolver>(sweep_, signals_.measured.size()))
{
}

MeasurementRun::~MeasurementRun() = default;

std::optional<Prefilter> MeasurementRun::loadPrefilter(const RecordArguments &arguments, std::string &error)
{
    // An empty return means either no prefilter or an unusable one, and only the error text tells
    // them apart, so nothing from an earlier call may remain.
    error.clear();
    if (arguments.prefilterFile.empty())
        return std::nullopt;
    // The filtered sweep rings on for the filter's length; all of it must be
    // played and recorded before the clock marker that ends the stream.
    const MeasurementLayout layout(arguments.rate, 0, arguments.referenceChannel >= 0);
    // Only the tail is read from this layout, so it is built with a sweep length of 0.
    return Prefilter::load(arguments.prefilterFile, arguments.prefilterChannel, arguments.rate, layout.tail(), error);
}

std::string MeasurementRun::planLines() const
{
    char line[256];
    // The level is a linear amplitude turned into decibels: 0.5 prints as -6.0 dBFS.
    std::snprintf(line, sizeof line, "Sweep: %g Hz to %g Hz in %g s at %d Hz, peak level %.1f dBFS\n", args_.startHz,
                  args_.endHz, args_.seconds, args_.rate, 20.0 * std::log10(sweep_.level()));
    std::string text = line;
    if (prefilter_) {
        // The path goes in whole, however long.
        std::snprintf(line, sizeof line, " (%zu taps), preamp %.1f dB\n", prefilter_->taps().size(),
                      prefilter_->preampDb());
        text += "Prefilter: the sweep is played through channel " + std::to_string(prefilter_->channel()) + " of " +
                args_.prefilterFile + line;
    }
    if (layout_.hasReference()) {
        std::snprintf(line, sizeof line,
                      "Timing reference: a %g Hz to %g Hz chirp on channel %d, %.2f s before the sweep\n",
                      MeasurementLayout::referenceStartHz, MeasurementLayout::referenceEndHz, args_.referenceChannel,
                      static_cast<double>(layout_.referenceWindow()) / args_.rate);
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "Clock markers: the timing chirp on channel %d, before the sweep and after its tail\n",
                  args_.outputChannel);
    return text + line;
}

int MeasurementRun::fail(const std::string &message)
{
    // Flushed first so that, where both streams end in one place, earlier report lines stand
    // before the error.
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    std::fflush(stderr);
    return 1;
}

int MeasurementRun::fail(ReportText::Failure failure, const std::string &message)
{
    // The reason goes to the error stream and the result line to standard output.
    fail(message);
    std::printf("%s\n", ReportText::failureLine(failure).c_str());
    std::fflush(stdout);
    return 1;
}

int MeasurementRun::finish(std::vector<float> recording, OutputFile &out, const std::atomic<bool> &interrupted)
{
    // The peak is taken before the recording is moved into the extraction below. An empty
    // recording leaves it at 0 and ends as silence.
    float peak = 0.0f;
    for (float v : recording)
        peak = std::max(peak, std::fabs(v));
    // Every sample exactly zero is no room, however quiet: a muted or
    // unplugged input, or a host that delivered nothing. Its response would
    // be all zeros, written as if measured.
    if (peak == 0.0f)
        return fail(ReportText::Failure::silence,
                    "The input was silent: every sample it delivered was zero (is the microphone's input chosen, "
                    "connected and not muted?)");
    const auto extracted = ImpulseExtraction::run(layout_, reference_, *deconvolver_, std::move(recording),
                                                  args_.referenceChannel == args_.outputChannel,
                                                  prefilter_ ? prefilter_->taps() : std::vector<float>());
    // A status of 0 or more ends the run before anything is written; -1 lets it go on.
    if (const int status = report(extracted); status >= 0)
        return status;
    if (interrupted.load())
        return fail(ReportText::Failure::interrupted, "Interrupted");
    return write(extracted.response, peak, out, interrupted);
}

int MeasurementRun::report(const ImpulseExtraction::Outcome &outcome) const
{
    using ReportText::Failure;
    using Problem = ImpulseExtraction::Problem;
    const auto &drift = outcome.drift;
    const double rate = args_.rate;
    if (outcome.problem == Problem::slipped) {
        // The drift in ppm, taken over the distance between the markers, gives the slip in frames
        // and then milliseconds: 200 ppm over 480000 frames is 96 frames, or 2 ms at 48000 Hz.
        const double frames = static_cast<double>(layout_.endMarkerStart() - layout_.startMarkerStart());
        return fail(Failure::droppedInput, ReportText::markersSlippedMessage(
                                               std::fabs(drift.ppm) * 1e-6 * frames * 1000.0 / rate, args_.rate));
    }
    // Not printed for a slip: Quillet would take it for a drift it corrected.
    if (outcome.problem == Problem::slippedInSweep)
        return fail(Failure::droppedInput, ReportText::sweepSlippedMessage(outcome.sweepAgainstMarkers, args_.rate));
    // A drift that could not be measured does not fail the run; the report gives the reason and
    // goes on.
    if (drift.measured)
        std::printf("Clock drift: %+.1f ppm\n", drift.ppm);
    else
        std::printf("Clock drift: not measured (%s); no correction\n", drift.problem.c_str());
    if (outcome.resampled)
        std::printf("Clock drift corrected: the recording was resampled onto the playback's clock\n");
    // Tested after the drift lines, so they are printed for this failure too. The shift is passed
    // in milliseconds and in samples: 48 samples at 48000 Hz are 1 ms.
    if (outcome.problem == Problem::referenceMoved)
        return fail(Failure::droppedInput,
                    ReportText::referenceMovedMessage(static_cast<double>(outcome.markerAfterReference) * 1000.0 / rate,
                                                      outcome.markerAfterReference));
    // Reads the arrival without testing it, so an outcome with this problem must carry one.
    if (outcome.problem == Problem::noReference)
        return fail(Failure::noReference,
                    ReportText::referenceNotHeardMessage(args_.referenceChannel, outcome.arrival->clarity));
    if (outcome.arrival)
        std::printf("Timing reference: arrived after %.2f samples (clarity %.0f); its arrival is sample %zu\n",
                    static_cast<double>(outcome.arrival->delay) + outcome.arrival->fraction, outcome.arrival->clarity,
                    layout_.preRoll());
    return -1;
}

// The peak passed in belongs to the recording and picks the last line: 0.9995 gives the clipping
// warning, 0.5 the microphone level. The peak printed with the impulse response is found
// separately in the response.
int MeasurementRun::write(const std::vector<float> &response, float peak, OutputFile &out,
                          const std::atomic<bool> &interrupted) const
{
    using ReportText::Failure;
    // Holds the file by reference, so the problem is read when a step fails, not here.
    const auto because = [&out] { return out.problem().empty() ? std::string() : ": " + out.problem(); };
    if (!out.write(response))
        return fail(Failure::fileNotWritten, "Writing the output file \"" + args_.outFile + "\" failed" + because());
    // The last look at the flag before commit() puts the file in place; an interrupt after this no
    // longer changes the result.
    if (interrupted.load())
        return fail(Failure::interrupted, "Interrupted");
    if (!out.commit())
        return fail(Failure::fileNotWritten,
                    "The output file \"" + args_.outFile + "\" could not be put in place" + because());

    // Compares magnitudes, so a negative peak counts, and the first of equal ones wins: 0.1, -0.8,
    // 0.8 gives index 1. The response must not be empty, because the result is used as an index.
    const auto peakAt =
        static_cast<std::size_t>(std::max_element(response.begin(), response.end(),
                                                  [](float x, float y) { return std::fabs(x) < std::fabs(y); }) -
                                 response.begin());
    std::printf("Impulse response: %zu samples, peak %.4f at sample %zu (pre-roll %zu)\n", response.size(),
                std::fabs(response[peakAt]), peakAt, layout_.preRoll());
    std::printf("Written: %s\n", args_.outFile.c_str());
    // Quillet gives the first of these lines to the left speaker and every
    // later one to the right, so a run prints exactly one of them.
    if (peak >= 0.999f)
        std::printf("%s\n", ReportText::clippingWarning());
    else
        std::printf("%s\n", ReportText::peakMicLevelLine(peak).c_str());
    std::fflush(stdout);
    return 0;
}
