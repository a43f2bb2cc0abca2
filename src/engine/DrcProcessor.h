#pragma once

#include "DrcRunSteps.h"
#include "WorkerThread.h"
#include "settings/FilterType.h"

#include <QString>
#include <mutex>
#include <optional>

class Options;
class StandardFilterRunListener;

// The standard filter run for one sampling rate: DRC once per channel for
// every type the tab has ticked, then SoX merges each pair into a stereo
// filter. It works on a thread of its own and talks back only through the
// listener.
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
    // one running now, still reporting its end. For an owner that goes away.
    void requestStop();
    // From any thread: stops the running tools at once, removes this run's
    // partial results and keeps every older filter. The run ends with the
    // status "Cancelled; finished: ..." and enables the button as usual.
    void cancel();

    void run();
    // Both channels and the stereo file of one filter type.
    void runDrc(FilterType type);
    static std::optional<QString> parseResultsFileForImpulseCenter(const QString &outputName);
    void generateWavFile(const QString &samplingRate, FilterType type);

    // The center found in the last left channel's output.
    QString getImpulseCenter() const;

private:
    void setImpulseCenter(const QString &center);

    Options &options;
    StandardFilterRunListener &parentWindow;
    QString samplingRate;
    mutable std::mutex centerMutex;
    QString impulseCenter;
    DrcRunSteps steps;
    // Last, so the thread has ended before anything it uses goes away.
    WorkerThread worker;
};
