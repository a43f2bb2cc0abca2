#pragma once

#include "analysis/FilterHeadroom.h"

#include "ResponseAnalysis.h"
#include "SampleFiles.h"
#include "target/FrequencyAmplitudePoints.h"

#include <QString>
#include <QStringList>

#include <array>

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
};
