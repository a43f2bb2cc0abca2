/*
 * Reads one rate's recordings and filters, turns them into smoothed curves, deviations and impulse
 * points, and predicts by convolution what each filter does to a recording. The stages share one
 * Results and run in a fixed order: the target first, since deviations are taken against it, then
 * the main recordings, the filters, the recordings made through them, and last the predictions, on
 * the main recordings and then at the positions. A filter's place in results.filters is also its
 * place in the list of taps, so both must grow together. A file that cannot be used adds a line to
 * the faults and the work goes on without its curves. A single Convolver is handed through the
 * predictions and is given a recording before any filter is run on it.
 */
#include "ResultsComputation.h"

#include "FilterTarget.h"
#include "SampleFiles.h"
#include "settings/SamplingRate.h"
#include "tools/ToolFolder.h"

#include "Convolver.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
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
        // Whatever computeAll had gathered is lost when the exception leaves it, so the caller
        // gets the rate, this one fault line and otherwise default, empty results.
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
    // The value furthest from 0 dB is kept with its sign, so the message can tell a curve that is
    // far too low from one far too high: levels of 3, -250 and 240 leave -250 here, and the text
    // reads "-250 dB".
    double worst = 0.0;
    for (const double level : curve) {
        // This catches infinities as well as NaN. They have to be stopped here, because a NaN
        // compares false with everything and would slip past the search for the worst level.
        if (!std::isfinite(level))
            return QStringLiteral("its level is not a number at some frequencies; it is not shown");
        if (std::abs(level) > std::abs(worst))
            worst = level;
    }
    // A level of exactly 200 dB still passes, and so does an empty curve, for which worst stays 0.
    if (std::abs(worst) <= largestLevelDecibels)
        return {};
    return QStringLiteral("its level reaches %1 dB, beyond \u00B1%2 dB; it is not shown")
        .arg(QString::number(worst, 'f', 0))
        .arg(largestLevelDecibels);
}

// A filter's prediction on one recording: the convolution's curve and its
// impulse, or the fault that keeps it off the plots. The main recordings and
// every position go through here, so a figure means the same everywhere.
struct Prediction {
    QVector<double> curve;
    QVector<QPointF> impulse;
    QString fault;
};

// `key` names the filter channel; its spectrum is kept for the positions'
// recordings when there are any, and not made to wait in memory otherwise.
Prediction predict(Convolver &convolver, std::span<const double> filterTaps, std::optional<std::size_t> key, int rate,
                   int smoothing, bool withImpulse)
{
    Prediction made;
    // The span owns none of the samples it points to, so the curve and the impulse are both worked
    // out from it before this function returns, and Prediction carries only data of its own.
    const std::span<const double> corrected = key ? convolver.withKept(filterTaps, *key) : convolver.with(filterTaps);
    // The peak is looked for in the convolved signal, not taken over from the recording, because a
    // filter's delay moves it. The same index then places the window of the curve and the span of
    // the impulse plot.
    const std::size_t peak = ResponseAnalysis::peakIndex(corrected);
    made.curve = ResponseAnalysis::response(corrected, peak, rate, smoothing);
    made.fault = levelFault(made.curve);
    // A curve with a fault is emptied and its impulse never made, so a caller that finds `fault`
    // set has nothing to draw by mistake.
    if (!made.fault.isEmpty())
        made.curve.clear();
    else if (withImpulse)
        made.impulse = ResponseAnalysis::impulsePoints(corrected, peak, rate, ResultsComputation::impulseBeforeMs,
                                                       ResultsComputation::impulseAfterMs);
    return made;
}

QString channelWord(std::size_t channel)
{
    return channel == 0 ? QStringLiteral("left") : QStringLiteral("right");
}

// Each usable filter's prediction on the recording the convolver holds, for
// channel `c`: `take` gets the filter's index and what was made. `keep`
// keeps each filter's spectrum for the next recording.
void predictFilters(Convolver &convolver, const QVector<ResultsComputation::Filter> &filters,
                    const std::vector<SampleFiles::Stereo> &taps, std::size_t c, int rate, int smoothing,
                    bool withImpulse, bool keep, const std::function<void(qsizetype, Prediction &)> &take)
{
    // Filters that are passed over still take up an index, so f means the same filter here, in
    // `taps` and in the callback.
    for (qsizetype f = 0; f < filters.size(); ++f) {
        if (!filters[f].ok || filters[f].channels[c].silent)
            continue;
        const SampleFiles::Stereo &filterTaps = taps[static_cast<std::size_t>(f)];
        // Two keys per filter, left then right, so no two channels share one: filter 3 has 6 for
        // its left taps and 7 for its right. The key depends on the filter and the channel but not
        // on the recording, which is what lets a kept spectrum serve again at the next recording.
        const std::optional<std::size_t> key = keep ? std::optional(2 * static_cast<std::size_t>(f) + c) : std::nullopt;
        Prediction made =
            predict(convolver, c == 0 ? filterTaps.left : filterTaps.right, key, rate, smoothing, withImpulse);
        // The prediction goes over by reference and is not used again here, so the callback may
        // move its curve and impulse out.
        take(f, made);
    }
}

// Goes by the largest magnitude among the taps, not by their sum or energy. A peak exactly at
// silentPeak counts as silent, and so does an empty list of taps, whose peak stays 0.
bool isSilent(const std::vector<double> &taps)
{
    double peak = 0.0;
    for (const double tap : taps)
        peak = std::max(peak, std::abs(tap));
    return peak <= ResultsComputation::silentPeak;
}

} // namespace

// Handles the two speakers independently. When one file fails, its channel keeps ok == false and
// its entry in `recordings` stays empty, while the other speaker goes on as usual.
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
        // The channel is built on the side and moved into the results only once its level has
        // passed, so a refused curve never reaches them.
        Channel channel;
        const std::size_t peak = ResponseAnalysis::peakIndex(read.samples);
        channel.measured = ResponseAnalysis::response(read.samples, peak, rate, request.smoothing);
        if (const QString fault = levelFault(channel.measured); !fault.isEmpty()) {
            results.faults << name + QStringLiteral(": ") + fault;
            continue;
        }
        channel.ok = true;
        // Needs results.target to be filled already; computeAll does that before it calls this
        // method.
        channel.deviation = ResponseAnalysis::deviation(channel.measured, results.target);
        channel.impulse = ResponseAnalysis::impulsePoints(read.samples, peak, rate, impulseBeforeMs, impulseAfterMs);
        results.channels[c] = std::move(channel);
        // The samples are kept for the convolutions later on. This has to come last, as the curve
        // and the impulse above are both read from them.
        recordings[c] = std::move(read.samples);
    }
}

// Appends a filter and returns taps whether or not the file could be read. A bad file thus leaves
// an entry with ok == false and keeps results.filters in step with the caller's list of taps.
SampleFiles::Stereo ResultsComputation::readFilter(const Request &request, int rate, const QString &name,
                                                   Results &results)
{
    Filter filter;
    filter.name = name;
    // The filter carries its own target from here on, and its predictions and the recordings made
    // through it are judged against that one, not against results.target.
    const FilterTarget own = FilterTarget::of(request.root, request.rate, name, request.target, results.target);
    filter.target = own.decibels;
    filter.targetDiffers = own.differs;
    const QString fileName = ToolFolder::stereoFilterName(request.rate, name);
    const QString path = ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(request.root, request.rate, name));
    SampleFiles::Stereo read = SampleFiles::readStereoFilter(path, rate);
    if (read.ok()) {
        // Set for now only: the level check below takes it back when either channel's curve is out
        // of reach.
        filter.ok = true;
        filter.channels[0].filter = ResponseAnalysis::wholeResponse(read.left, rate, request.smoothing);
        filter.channels[1].filter = ResponseAnalysis::wholeResponse(read.right, rate, request.smoothing);
        filter.channels[0].silent = isSilent(read.left);
        filter.channels[1].silent = isSilent(read.right);
        // The headroom is worked out on single-precision copies of the taps, both channels
        // together, so a filter gets one figure rather than one per speaker.
        filter.headroom = filterHeadroom({std::vector<float>(read.left.begin(), read.left.end()),
                                          std::vector<float>(read.right.begin(), read.right.end())},
                                         rate);
        for (FilterChannel &channel : filter.channels) {
            if (channel.silent)
                channel.filter.clear(); // no level to draw
            // A silent channel skips the level check. Its curve lies very low, and a fault here
            // would throw out the whole filter, the other channel included.
            const QString fault = channel.silent ? QString() : levelFault(channel.filter);
            // One channel out of reach makes the filter unusable on both sides. Testing filter.ok
            // as well means that only the first such channel is reported.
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

// Runs after the filters are read, because it goes by their ok flags and judges against their
// targets. A bad recording costs only that channel's measured-through curve; the filter stays
// usable and its prediction is still made.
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
            // Uses the same target as the filter's prediction, so the predicted and the measured
            // figure can be compared directly.
            channel.verifiedDeviation = ResponseAnalysis::deviation(channel.verified, filter.target);
        }
    }
}

// Sets up the parts every stage needs and then runs the stages in order. The target is computed
// before the rate is checked, so even an unknown rate comes back with its target curve beside the
// fault.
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
    // Each call appends to results.filters as well as to `taps`, both in the order of
    // request.filters; the predictions rely on equal indices in the two.
    for (const QString &name : request.filters)
        taps.push_back(readFilter(request, rate, name, results));
    readVerified(request, rate, results);

    correctAll(request, rate, taps, recordings, results);
    return results;
}

void ResultsComputation::correctAll(const Request &request, int rate, const std::vector<SampleFiles::Stereo> &taps,
                                    const std::array<std::vector<double>, 2> &recordings, Results &results)
{
    // The positions are listed before any prediction is made, since whether there are any decides
    // if the filters' spectra are kept during the main pass.
    const QList<ToolFolder::PositionFiles> positions = ToolFolder::positionFiles(request.root, request.rate);
    const std::array<std::vector<double>, 2> faded{ResponseAnalysis::leadFaded(recordings[0], rate),
                                                   ResponseAnalysis::leadFaded(recordings[1], rate)};
    Convolver convolver(faded[0]);
    for (std::size_t c = 0; c < 2; ++c) {
        // A speaker whose main recording is bad gets no prediction here, but its positions are
        // still worked through below, as they rest on recordings of their own.
        if (!results.channels[c].ok)
            continue;
        // Puts this channel's recording in place; the filters that follow are all convolved with
        // it until the next call.
        convolver.use(faded[c]);
        predictFilters(convolver, results.filters, taps, c, rate, request.smoothing, true, !positions.isEmpty(),
                       [&](qsizetype f, Prediction &made) {
                           FilterChannel &channel = results.filters[f].channels[c];
                           if (!made.fault.isEmpty()) {
                               results.faults << ToolFolder::stereoFilterName(request.rate, results.filters[f].name) +
                                                     QStringLiteral(" on the ") + channelWord(c) +
                                                     QStringLiteral(" recording: ") + made.fault;
                               // Leaves channel.ok false and its curves empty for this speaker
                               // alone; the filter and its other channel are untouched.
                               return;
                           }
                           channel.ok = true;
                           channel.corrected = std::move(made.curve);
                           channel.deviation =
                               ResponseAnalysis::deviation(channel.corrected, results.filters[f].target);
                           channel.impulse = std::move(made.impulse);
                       });
    }
    // The same convolver is passed on, so spectra kept during the main pass are there for the
    // positions under the same keys.
    computePositions(request, rate, positions, taps, convolver, results);
}

void ResultsComputation::computePositions(const Request &request, int rate,
                                          const QList<ToolFolder::PositionFiles> &positions,
                                          const std::vector<SampleFiles::Stereo> &taps, Convolver &convolver,
                                          Results &results)
{
    for (const ToolFolder::PositionFiles &files : positions) {
        // The flag is optional, hence the null test. It is read once per position, so a position
        // already begun is finished, and the results returned early hold the main curves and the
        // positions done so far.
        if (request.abandoned && request.abandoned->load())
            return;
        const int k = files.position;
        // Noted before either file is read, so a position whose recordings turn out to be bad is
        // still listed.
        results.positionNumbers.append(k);
        for (std::size_t c = 0; c < 2; ++c) {
            if (!(c == 0 ? files.left : files.right).isEmpty()) {
                computePosition(request, rate, k, c, taps, convolver, results);
                continue;
            }
            // Half a pair: the other speaker's recording still counts for its own side.
            results.faults
                << ToolFolder::positionFileName(ToolFolder::speakers[c], request.rate, k) +
                       QStringLiteral(": missing; position %1 is left out on the %2").arg(k).arg(channelWord(c));
        }
    }
}

// Adds one speaker's measured curve at one position and then each usable filter's prediction
// there. When the recording is bad it returns before either, so a position never has predictions
// without its measurement.
void ResultsComputation::computePosition(const Request &request, int rate, int position, std::size_t c,
                                         const std::vector<SampleFiles::Stereo> &taps, Convolver &convolver,
                                         Results &results)
{
    const ToolFolder::Speaker speaker = ToolFolder::speakers[c];
    const QString name = ToolFolder::positionFileName(speaker, request.rate, position);
    const QString path =
        ToolFolder::fileSystemPath(ToolFolder::positionFile(request.root, speaker, request.rate, position));
    SampleFiles::Mono read = SampleFiles::readImpulse(path, rate);
    // Holds the reading fault, or the level fault if the file could be read, so both kinds leave
    // through the one branch below.
    QString fault = read.fault;
    QVector<double> measured;
    if (read.ok()) {
        measured = ResponseAnalysis::response(read.samples, ResponseAnalysis::peakIndex(read.samples), rate,
                                              request.smoothing);
        fault = levelFault(measured);
    }
    if (!fault.isEmpty()) {
        results.faults << name + QStringLiteral(": ") + fault +
                              QStringLiteral("; position %1 is left out").arg(position);
        return;
    }
    // Has to be computed before the next line moves the curve away.
    const ResponseAnalysis::Deviation deviation = ResponseAnalysis::deviation(measured, results.target);
    results.positions[c].append({position, std::move(measured), deviation});
    // Only the convolution takes the faded copy. The measured curve above came from the samples as
    // read, because the response applies its own window to them.
    const std::vector<double> faded = ResponseAnalysis::leadFaded(read.samples, rate);
    convolver.use(faded);
    // No impulse is asked for, as a PositionCurve has no place for one. Spectra are kept, since
    // the next position runs the same filters again.
    predictFilters(
        convolver, results.filters, taps, c, rate, request.smoothing, false, true, [&](qsizetype f, Prediction &made) {
            const Filter &filter = results.filters[f];
            if (!made.fault.isEmpty()) {
                results.faults << ToolFolder::stereoFilterName(request.rate, filter.name) +
                                      QStringLiteral(" at position %1 on the %2: ").arg(position).arg(channelWord(c)) +
                                      made.fault;
                return;
            }
            const ResponseAnalysis::Deviation predicted = ResponseAnalysis::deviation(made.curve, filter.target);
            // Positions are worked through in order, so appending keeps each filter's list in
            // position order too, with gaps where a recording or a prediction failed.
            results.filters[f].channels[c].positions.append({position, std::move(made.curve), predicted});
        });
}
