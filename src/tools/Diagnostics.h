#pragma once

#include <QString>
#include <functional>

// The one channel for messages meant for whoever watches standard error: a
// developer, a log collector, a test. Messages meant for the user go to the
// window instead; this channel never replaces that.
class Diagnostics {
public:
    using Sink = std::function<void(const QString &line)>;

    // Writes `line` and a line end to standard error in one piece, so lines
    // from worker threads never interleave, and flushes it.
    static void report(const QString &line);
    // `line` and the `detail` that explains it, kept together.
    static void report(const QString &line, const QString &detail);

    // While set, every reported line also goes to `sink` (tests read what was
    // reported). An empty sink ends that. The sink runs on the reporting
    // thread, under the channel's lock.
    static void setSink(Sink sink);
};
