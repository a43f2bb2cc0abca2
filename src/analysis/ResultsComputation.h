#pragma once

#include "analysis/FilterHeadroom.h"

#include "ResponseAnalysis.h"
#include "SampleFiles.h"
#include "target/FrequencyAmplitudePoints.h"
#include "tools/ToolFolder.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>

class Convolver;

// Everything the Results tab shows for one rate, computed in one go from the
// tool folder's recordings and filters and a copy of the target curve. It
// touches no shared state, so it runs on any thread.
class ResultsComputation {
public:
    struct Request {
        QString root;
        QString rate;
        // Name parts of the filters to take in (SOFT, CUSTOM_2), in the order shown.
        QStringList filters;
        FrequencyAmplitudePoints target;
        // The smoothing of every curve, in fractions of an octave.
        int smoothing = ResponseAnalysis::defaultSmoothing;
        // Set from another thread when the results are no longer wanted: the
        // positions still to do are left undone, so a closing tab does not
        // wait for all nine of them.
        std::shared_ptr<const std::atomic<bool>> abandoned{};
    };

    // One channel's curve at one microphone position: measured there, or a
    // filter's prediction there.
    struct PositionCurve {
        int position = 0;
        QVector<double> decibels;
        ResponseAnalysis::Deviation deviation;
    };

    struct Channel {
        bool ok = false;
        QVector<double> measured;
        ResponseAnalysis::Deviation deviation;
        QVector<QPointF> impulse;
    };

    struct FilterChannel {
        bool ok = false;
        // Its loudest tap is at or below silentPeak: the speaker would fall
        // silent, so it gets no curves and no deviation figure.
        bool silent = false;
        QVector<double> corrected;
        QVector<double> filter;
        ResponseAnalysis::Deviation deviation;
        QVector<QPointF> impulse;
        // The speaker measured through the filter (its verified recording),
        // judged against the same target, where such a recording is there.
        bool verifiedOk = false;
        QVector<double> verified;
        ResponseAnalysis::Deviation verifiedDeviation;
        // Its prediction at each position whose recording is good, in position order.
        QVector<PositionCurve> positions;
    };

    struct Filter {
        QString name;
        bool ok = false;
        // The target the filter was made for, as its record names it; the
        // current one when it has no record.
        QVector<double> target;
        bool targetDiffers = false;
        std::array<FilterChannel, 2> channels;
        // How far it lifts the signal and the preamp its set-ups apply.
        Headroom headroom{};
    };

    struct Results {
        QString rate;
        int smoothing = ResponseAnalysis::defaultSmoothing;
        QVector<double> target;
        std::array<Channel, 2> channels;
        // The positions with a recording of either speaker, good or bad, in order.
        QVector<int> positionNumbers;
        // Each channel's measured curve at each position whose recording is good.
        std::array<QVector<PositionCurve>, 2> positions;
        QVector<Filter> filters;
        // One line per bad file: its name, then what is wrong with it.
        QStringList faults;
    };

    // The impulse plot's span around each peak.
    static constexpr double impulseBeforeMs = 5.0;
    static constexpr double impulseAfterMs = 50.0;

    // -60 dBFS.
    static constexpr double silentPeak = 0.001;

    // Never throws: running out of memory comes back as a fault line.
    static Results compute(const Request &request);

private:
    static Results computeAll(const Request &request);
    static void readRecordings(const Request &request, int rate, Results &results,
                               std::array<std::vector<double>, 2> &recordings);
    // Adds the filter `name` to the results and hands back its taps.
    static SampleFiles::Stereo readFilter(const Request &request, int rate, const QString &name, Results &results);
    // The recordings made through each filter that was read.
    static void readVerified(const Request &request, int rate, Results &results);
    // The filters' predictions on the main recordings, then everything at the positions.
    static void correctAll(const Request &request, int rate, const std::vector<SampleFiles::Stereo> &taps,
                           const std::array<std::vector<double>, 2> &recordings, Results &results);
    static void computePositions(const Request &request, int rate, const QList<ToolFolder::PositionFiles> &positions,
                                 const std::vector<SampleFiles::Stereo> &taps, Convolver &convolver, Results &results);
    static void computePosition(const Request &request, int rate, int position, std::size_t channel,
                                const std::vector<SampleFiles::Stereo> &taps, Convolver &convolver, Results &results);
};
