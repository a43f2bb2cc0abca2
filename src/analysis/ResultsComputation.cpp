#include "ResultsComputation.h"

#include "SampleFiles.h"
#include "settings/SamplingRate.h"
#include "tools/ToolFolder.h"

#include "Convolver.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

ResultsComputation::Results ResultsComputation::compute(const Request &request)
{
    Results results;
    results.rate = request.rate;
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
        channel.measured = ResponseAnalysis::response(read.samples, peak, rate);
        channel.deviation = ResponseAnalysis::deviation(channel.measured, results.target);
        channel.impulse = ResponseAnalysis::impulsePoints(read.samples, peak, rate, impulseBeforeMs, impulseAfterMs);
        recordings[c] = std::move(read.samples);
    }
    std::array<Convolver, 2> convolvers{Convolver(recordings[0]), Convolver(recordings[1])};

    for (const QString &name : request.filters) {
        Filter filter;
        filter.name = name;
        const QString fileName = ToolFolder::stereoFilterName(request.rate, name);
        const QString path = ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(request.root, request.rate, name));
        SampleFiles::Stereo read = SampleFiles::readStereoFilter(path, rate);
        if (!read.ok()) {
            results.faults << fileName + QStringLiteral(": ") + read.fault;
            results.filters.append(filter);
            continue;
        }
        filter.ok = true;
        const std::array<const std::vector<double> *, 2> taps{&read.left, &read.right};
        for (std::size_t c = 0; c < 2; ++c) {
            FilterChannel &channel = filter.channels[c];
            channel.filter = ResponseAnalysis::wholeResponse(*taps[c], rate);
            if (!results.channels[c].ok)
                continue;
            const std::span<const double> corrected = convolvers[c].with(*taps[c]);
            const std::size_t peak = ResponseAnalysis::peakIndex(corrected);
            channel.ok = true;
            channel.corrected = ResponseAnalysis::response(corrected, peak, rate);
            channel.deviation = ResponseAnalysis::deviation(channel.corrected, results.target);
            channel.impulse = ResponseAnalysis::impulsePoints(corrected, peak, rate, impulseBeforeMs, impulseAfterMs);
        }
        results.filters.append(filter);
    }
    return results;
}
