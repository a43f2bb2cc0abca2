#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

// What the filter-run benchmarks share: a demo tool folder, shell scripts to
// compare against, the peak memory of a run with all its children, and
// timings taken as interleaved pairs.
//
// Each side of a comparison is timed right after the other, first one side
// then the other first, and the ratio is taken per pair. The machine's load
// drifts over a minute far more than it does between two neighbouring runs,
// so the median of the pairs' ratios holds still where two best times taken
// apart do not.
class PairedTiming {
public:
    struct Side {
        QString name;
        // Does the work once; false stops the benchmark.
        std::function<bool()> run;
    };
    struct Result {
        // Milliseconds per round, for every side.
        std::vector<std::vector<qint64>> milliseconds;
        // Highest resident memory of this process and all its children
        // together, per side, in bytes.
        std::vector<qint64> peakBytes;
    };

    // A demo tool folder made by scripts/make-tool-folder.sh, or an empty
    // text after a message on standard error.
    static QString makeToolFolder(const QString &folder);
    // Runs `program` with `arguments`; true when it ended normally with 0.
    static bool runProgram(const QString &program, const QStringList &arguments);
    static bool writeFile(const QString &path, const QByteArray &bytes);

    // Runs every side `rounds` times, side k first in round k (mod sides),
    // printing each round; false when a side failed.
    static bool measure(const std::vector<Side> &sides, int rounds, Result *result);
    // "ratio median 1.012 (0.981 to 1.043 over 5 pairs)" of sides a and b.
    static QString ratioText(const Result &result, size_t a, size_t b);
    static double medianRatio(const Result &result, size_t a, size_t b);
};
