#pragma once

#include "FilterRun.h"
#include "WorkerThread.h"
#include "settings/FilterType.h"

#include <QString>
#include <optional>
#include <vector>

class Options;
class StandardFilterRunListener;

// The standard filter run for one sampling rate: DRC once per channel for
// every type ticked when the run starts, all at once as far as cores and
// memory allow, then SoX merges each pair into a stereo filter. It works on
// a thread of its own and talks back only through the listener.
class DrcProcessor {
public:
    DrcProcessor(Options &options, StandardFilterRunListener &parentWindow, const QString &samplingRate);
    // Waits for the run's thread to end.
    ~DrcProcessor();
    DrcProcessor(const DrcProcessor &) = delete;
    DrcProcessor &operator=(const DrcProcessor &) = delete;

    // Runs run() once on a new thread and returns at once.
    void start();
    // From any thread: the run starts no further tool and ends soon after the
    // ones running now, still reporting its end. For an owner that goes away.
    void requestStop();
    // From any thread: stops the running tools at once, removes this run's
    // partial results and keeps every older filter. The run ends with the
    // status "Cancelled; finished: ..." and enables the button as usual.
    void cancel();
    // At most this many channel runs at once; 1 gives the one-after-another run.
    void setChannelLimit(int limit);
    // Where the run reads the free memory that gates each further channel
    // (nullopt: unknown, no gate); the machine's own by default.
    void setAvailableMemory(std::function<std::optional<qint64>()> source);

    void run();
    // The pair of one filter type: its names and DRC's base file.
    PairPlan plan(FilterType type) const;
    static std::optional<QString> parseResultsFileForImpulseCenter(const QString &outputName);

    // The center found in the left channel that ended last.
    QString getImpulseCenter() const;

private:
    // A record beside every filter the run made.
    void writeRecords(const FilterRun::Folders &folders, const std::vector<PairPlan> &plans,
                      const std::vector<bool> &made, const QString &pointsText);

    Options &options;
    StandardFilterRunListener &parentWindow;
    QString samplingRate;
    FilterRun filterRun;
    // Last, so the thread has ended before anything it uses goes away.
    WorkerThread worker;
};
