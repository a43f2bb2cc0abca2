#include "ResultsComputation.h"

#include "FilterTarget.h"
#include "SampleFiles.h"
#include "settings/SamplingRate.h"
#include "tools/ToolFolder.h"

#include "Convolver.h"

#include <QFileInfo>

#include <algorithm>
#include <new>
#include <optional>

ResultsComputation::Results ResultsComputation::compute(const Request &request)
{
    try {
        return computeAll(request);
    } catch (const std::bad_alloc &) {
        // Long recordings and filters at a high rate take transforms of
        // hundreds of megabytes; a machine short of memory gets a line, not a crash.
        Results results;
        results.rate = request.rate;
        results.faults << QStringLiteral("Not enough memory to compute the curves at %1 Hz").arg(request.rate);
        return results;
    }
}

ResultsComputation::Results ResultsComputation::computeAll(const Request &request)
{
    Results results;
    results.rate = request.rate;
    results.smoothing = request.smoothing;
    results.target = ResponseAnalysis::targetDecibels(request.target, ResponseAnalysis::displayFrequencies());
    const std::optional<SamplingRate> known = SamplingRates::fromText(request.rate);
    if (!known) {
        results.faults << QStringLiteral("%1 is not a sampling rate Quillet knows").arg(request.rate);
        return results;
    }
    const int rate = SamplingRates::hertz(*known);

    std::array<std::vector<double>, 2> recordings;
    for (std::size_t c = 0; c < 2; ++c) {
        const ToolFolder::Speaker speaker = ToolFolder::speakers[c];
        const QString path = ToolFolder::fileSystemPath(ToolFolder::impulseFile(request.root, speaker, request.rate));
        SampleFiles::Mono read = SampleFiles::readImpulse(path, rate);
        if (!read.ok()) {
            results.faults << ToolFolder::impulseFileName(speaker, request.rate) + QStringLiteral(": ") + read.fault;
            continue;
        }
        Channel &channel = results.channels[c];
        channel.ok = true;
        const std::size_t peak = ResponseAnalysis::peakIndex(read.samples);
        channel.measured = ResponseAnalysis::response(read.samples, peak, rate, request.smoothing);
        channel.deviation = ResponseAnalysis::deviation(channel.measured, results.target);
        channel.impulse = ResponseAnalysis::impulsePoints(read.samples, peak, rate, impulseBeforeMs, impulseAfterMs);
        recordings[c] = std::move(read.samples);
    }

    // Every filter is read first, so one convolver can take the channels one
    // after the other on the same working arrays.
    std::vector<SampleFiles::Stereo> taps;
    taps.reserve(static_cast<std::size_t>(request.filters.size()));
    for (const QString &name : request.filters) {
        Filter filter;
        filter.name = name;
        const FilterTarget own = FilterTarget::of(request.root, request.rate, name, request.target, results.target);
        filter.target = own.decibels;
        filter.targetDiffers = own.differs;
        const QString path = ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(request.root, request.rate, name));
        SampleFiles::Stereo read = SampleFiles::readStereoFilter(path, rate);
        if (read.ok()) {
            filter.ok = true;
            filter.channels[0].filter = ResponseAnalysis::wholeResponse(read.left, rate, request.smoothing);
            filter.channels[1].filter = ResponseAnalysis::wholeResponse(read.right, rate, request.smoothing);
        } else {
            results.faults << ToolFolder::stereoFilterName(request.rate, name) + QStringLiteral(": ") + read.fault;
        }
        results.filters.append(filter);
        taps.push_back(std::move(read));
    }

    Convolver convolver(recordings[0]);
    for (std::size_t c = 0; c < 2; ++c) {
        if (!results.channels[c].ok)
            continue;
        convolver.use(recordings[c]);
        for (qsizetype f = 0; f < results.filters.size(); ++f) {
            if (!results.filters[f].ok)
                continue;
            const SampleFiles::Stereo &filterTaps = taps[static_cast<std::size_t>(f)];
            const std::span<const double> corrected = convolver.with(c == 0 ? filterTaps.left : filterTaps.right);
            const std::size_t peak = ResponseAnalysis::peakIndex(corrected);
            FilterChannel &channel = results.filters[f].channels[c];
            channel.ok = true;
            channel.corrected = ResponseAnalysis::response(corrected, peak, rate, request.smoothing);
            channel.deviation = ResponseAnalysis::deviation(channel.corrected, results.filters[f].target);
            channel.impulse = ResponseAnalysis::impulsePoints(corrected, peak, rate, impulseBeforeMs, impulseAfterMs);
        }
    }
    return results;
}
