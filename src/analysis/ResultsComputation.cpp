#include "ResultsComputation.h"

#include "FilterTarget.h"
#include "SampleFiles.h"
#include "settings/SamplingRate.h"
#include "tools/ToolFolder.h"

#include "Convolver.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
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

namespace {

// A level no loudspeaker, microphone or filter comes near; a curve beyond it
// is a broken file, and drawing it would only squash every other curve flat.
constexpr double largestLevelDecibels = 200.0;

// Words for a curve beyond the plots' reach; empty when every value is within it.
QString levelFault(const QVector<double> &curve)
{
    double worst = 0.0;
    for (const double level : curve) {
        if (!std::isfinite(level))
            return QStringLiteral("its level is not a number at some frequencies; it is not shown");
        if (std::abs(level) > std::abs(worst))
            worst = level;
    }
    if (std::abs(worst) <= largestLevelDecibels)
        return {};
    return QStringLiteral("its level reaches %1 dB, beyond \u00B1%2 dB; it is not shown")
        .arg(QString::number(worst, 'f', 0))
        .arg(largestLevelDecibels);
}

bool isSilent(const std::vector<double> &taps)
{
    double peak = 0.0;
    for (const double tap : taps)
        peak = std::max(peak, std::abs(tap));
    return peak <= ResultsComputation::silentPeak;
}

} // namespace

void ResultsComputation::readRecordings(const Request &request, int rate, Results &results,
                                        std::array<std::vector<double>, 2> &recordings)
{
    for (std::size_t c = 0; c < 2; ++c) {
        const ToolFolder::Speaker speaker = ToolFolder::speakers[c];
        const QString name = ToolFolder::impulseFileName(speaker, request.rate);
        const QString path = ToolFolder::fileSystemPath(ToolFolder::impulseFile(request.root, speaker, request.rate));
        SampleFiles::Mono read = SampleFiles::readImpulse(path, rate);
        if (!read.ok()) {
            results.faults << name + QStringLiteral(": ") + read.fault;
            continue;
        }
        Channel channel;
        const std::size_t peak = ResponseAnalysis::peakIndex(read.samples);
        channel.measured = ResponseAnalysis::response(read.samples, peak, rate, request.smoothing);
        if (const QString fault = levelFault(channel.measured); !fault.isEmpty()) {
            results.faults << name + QStringLiteral(": ") + fault;
            continue;
        }
        channel.ok = true;
        channel.deviation = ResponseAnalysis::deviation(channel.measured, results.target);
        channel.impulse = ResponseAnalysis::impulsePoints(read.samples, peak, rate, impulseBeforeMs, impulseAfterMs);
        results.channels[c] = std::move(channel);
        recordings[c] = std::move(read.samples);
    }
}

SampleFiles::Stereo ResultsComputation::readFilter(const Request &request, int rate, const QString &name,
                                                   Results &results)
{
    Filter filter;
    filter.name = name;
    const FilterTarget own = FilterTarget::of(request.root, request.rate, name, request.target, results.target);
    filter.target = own.decibels;
    filter.targetDiffers = own.differs;
    const QString fileName = ToolFolder::stereoFilterName(request.rate, name);
    const QString path = ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(request.root, request.rate, name));
    SampleFiles::Stereo read = SampleFiles::readStereoFilter(path, rate);
    if (read.ok()) {
        filter.ok = true;
        filter.channels[0].filter = ResponseAnalysis::wholeResponse(read.left, rate, request.smoothing);
        filter.channels[1].filter = ResponseAnalysis::wholeResponse(read.right, rate, request.smoothing);
        filter.channels[0].silent = isSilent(read.left);
        filter.channels[1].silent = isSilent(read.right);
        filter.headroom = filterHeadroom({std::vector<float>(read.left.begin(), read.left.end()),
                                          std::vector<float>(read.right.begin(), read.right.end())},
                                         rate);
        for (FilterChannel &channel : filter.channels) {
            if (channel.silent)
                channel.filter.clear(); // no level to draw
            const QString fault = channel.silent ? QString() : levelFault(channel.filter);
            if (filter.ok && !fault.isEmpty()) {
                results.faults << fileName + QStringLiteral(": ") + fault;
                filter.ok = false;
            }
        }
    } else {
        results.faults << fileName + QStringLiteral(": ") + read.fault;
    }
    results.filters.append(filter);
    return read;
}

void ResultsComputation::readVerified(const Request &request, int rate, Results &results)
{
    for (Filter &filter : results.filters) {
        for (std::size_t c = 0; c < 2 && filter.ok; ++c) {
            const ToolFolder::Speaker speaker = ToolFolder::speakers[c];
            const QString path =
                ToolFolder::fileSystemPath(ToolFolder::recordingFile(request.root, speaker, request.rate, filter.name));
            // Most filters have never been measured through; that is no fault.
            if (!QFileInfo::exists(path))
                continue;
            const QString name = ToolFolder::verifiedFileName(speaker, request.rate, filter.name);
            const SampleFiles::Mono read = SampleFiles::readImpulse(path, rate);
            if (!read.ok()) {
                results.faults << name + QStringLiteral(": ") + read.fault;
                continue;
            }
            FilterChannel &channel = filter.channels[c];
            channel.verified = ResponseAnalysis::response(read.samples, rate, request.smoothing);
            if (const QString fault = levelFault(channel.verified); !fault.isEmpty()) {
                results.faults << name + QStringLiteral(": ") + fault;
                channel.verified.clear();
                continue;
            }
            channel.verifiedOk = true;
            channel.verifiedDeviation = ResponseAnalysis::deviation(channel.verified, filter.target);
        }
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
    readRecordings(request, rate, results, recordings);

    // Every filter is read first, so one convolver can take the channels one
    // after the other on the same working arrays.
    std::vector<SampleFiles::Stereo> taps;
    taps.reserve(static_cast<std::size_t>(request.filters.size()));
    for (const QString &name : request.filters)
        taps.push_back(readFilter(request, rate, name, results));
    readVerified(request, rate, results);

    Convolver convolver(recordings[0]);
    for (std::size_t c = 0; c < 2; ++c) {
        if (!results.channels[c].ok)
            continue;
        convolver.use(recordings[c]);
        for (qsizetype f = 0; f < results.filters.size(); ++f) {
            FilterChannel &channel = results.filters[f].channels[c];
            if (!results.filters[f].ok || channel.silent)
                continue;
            const SampleFiles::Stereo &filterTaps = taps[static_cast<std::size_t>(f)];
            const std::span<const double> corrected = convolver.with(c == 0 ? filterTaps.left : filterTaps.right);
            const std::size_t peak = ResponseAnalysis::peakIndex(corrected);
            channel.corrected = ResponseAnalysis::response(corrected, peak, rate, request.smoothing);
            if (const QString fault = levelFault(channel.corrected); !fault.isEmpty()) {
                results.faults << ToolFolder::stereoFilterName(request.rate, results.filters[f].name) +
                                      QStringLiteral(" on the ") +
                                      (c == 0 ? QStringLiteral("left") : QStringLiteral("right")) +
                                      QStringLiteral(" recording: ") + fault;
                channel.corrected.clear();
                continue;
            }
            channel.ok = true;
            channel.deviation = ResponseAnalysis::deviation(channel.corrected, results.filters[f].target);
            channel.impulse = ResponseAnalysis::impulsePoints(corrected, peak, rate, impulseBeforeMs, impulseAfterMs);
        }
    }
    return results;
}
