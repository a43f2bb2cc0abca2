#pragma once

#include "RecordArguments.h"
#include "ReportText.h"
#include "dsp/ExponentialSweep.h"
#include "dsp/ImpulseExtraction.h"
#include "dsp/MeasurementLayout.h"
#include "dsp/Prefilter.h"
#include "dsp/SweepDeconvolver.h"
#include "dsp/TimingReference.h"
#include "io/OutputFile.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One measurement from its arguments: what it plays, and everything after
// the capture (drift, slips, the reference, the deconvolution, the file and
// the report with its one result line for Quillet). A live run and a run
// from a capture file share it, so a test of one is a test of the other.
class MeasurementRun {
public:
    // With a prefilter the sweep, and only the sweep, is played through it;
    // the recording is still deconvolved with the plain sweep, so the file
    // holds the system with the filter in front of it, the filter's delay
    // included.
    explicit MeasurementRun(const RecordArguments &arguments, std::optional<Prefilter> prefilter = std::nullopt);

    // The arguments' prefilter, read and checked: empty with nothing in
    // `error` where they name none, empty with the reason where it cannot
    // be used (unreadable, not a stereo float WAV at the rate, no such
    // channel, longer than the sweep's tail).
    static std::optional<Prefilter> loadPrefilter(const RecordArguments &arguments, std::string &error);
    ~MeasurementRun();
    MeasurementRun(const MeasurementRun &) = delete;
    MeasurementRun &operator=(const MeasurementRun &) = delete;

    const MeasurementLayout &layout() const { return layout_; }
    const MeasurementLayout::Signals &signals() const { return signals_; }

    // The lines that say what is played, after the route's own lines.
    std::string planLines() const;

    // The capture (the stream's length, from its first frame) to the file
    // and the report; the exit status.
    int finish(std::vector<float> recording, OutputFile &out, const std::atomic<bool> &interrupted);

    // The error line for the user, status 1.
    static int fail(const std::string &message);
    // A record run ends with exactly one line for Quillet, which gives the
    // first such line of the script's output to the left speaker and the next
    // to the right: a failed run that printed none would move the right
    // speaker's result onto the left label.
    static int fail(ReportText::Failure failure, const std::string &message);

private:
    // Prints the drift and the reference; the exit status of a spoiled run,
    // or -1 when the response may be written.
    int report(const ImpulseExtraction::Outcome &outcome) const;
    int write(const std::vector<float> &response, float peak, OutputFile &out,
              const std::atomic<bool> &interrupted) const;

    RecordArguments args_;
    ExponentialSweep sweep_;
    MeasurementLayout layout_;
    TimingReference reference_;
    std::optional<Prefilter> prefilter_;
    MeasurementLayout::Signals signals_;
    std::unique_ptr<SweepDeconvolver> deconvolver_;
};
