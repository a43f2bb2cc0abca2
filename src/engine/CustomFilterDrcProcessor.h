#pragma once

#include "ConfigurationEntries.h"
#include "FilterRun.h"
#include "WorkerThread.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>
#include <utility>

class FilterRunListener;
class Options;

// One custom filter: DRC's soft base file with all eighteen parameters of a
// parameter set given on the command line, the right channel aligned on the
// left channel's impulse center, saved under the next free custom number so
// earlier custom filters stay.
class CustomFilterDrcProcessor {
public:
    // Copies the eighteen values of `configEntries` now, on the caller's
    // thread, so later edits on the tab do not reach this run.
    CustomFilterDrcProcessor(Options &options, FilterRunListener &parentWindow, const QString &samplingRate,
                             const ConfigurationEntries &configEntries);
    // Waits for the run's thread to end.
    ~CustomFilterDrcProcessor();
    CustomFilterDrcProcessor(const CustomFilterDrcProcessor &) = delete;
    CustomFilterDrcProcessor &operator=(const CustomFilterDrcProcessor &) = delete;

    // Runs run() once on a new thread and returns at once.
    void start();
    // From any thread: the run starts no further tool and ends soon after the
    // one running now, still reporting its end. For an owner that goes away.
    void requestStop();
    // From any thread: stops the running tools at once, removes this run's
    // partial results and keeps every older filter. The run ends with the
    // status "Cancelled; finished: ..." and enables the button as usual.
    void cancel();
    // One slider as the tab showed it at the press.
    struct SliderSetting {
        // "Maximum Correction Boost"
        QString caption;
        int position = 0;
        // The read-out beside the slider: "5.11 dB", "19 %".
        QString shown;
        bool operator==(const SliderSetting &) const = default;
    };
    // The six sliders, for the record written beside the filter. Called
    // before start().
    void setSliderRecord(const QList<SliderSetting> &sliders);
    // The template the sliders still match ("Soft 44100"), for the record;
    // none when they were moved since. Called before start().
    void setTemplateName(const std::optional<QString> &name);

    void run();
    // Both channels and the stereo file, under the next free number, and
    // the record of what made them beside the filter.
    void runDrc(const QString &pointsText);
    // The pair of the custom filter numbered `number`.
    PairPlan plan(int number) const;
    // What the record beside the filter holds: the rate, the calibration
    // file, the template and the recordings, the sliders, the eighteen
    // values as DRC got them and the target points.
    QString recordText(const FilterRun::Folders &folders, const QString &pointsText) const;
    // Moves customFileNumber on while the output folder holds
    // "Stereo" R "CUSTOM_" n ".wav" in any letter case.
    void calculateCustomFileNumber();
    // "--Name=value" for all eighteen parameters, alphabetical by name.
    QString getCommandLineParameters() const;

    int getCustomFileNumber() const;
    QString getImpulseCenter() const;
    // The first parameter (alphabetically) that has no value, if any.
    std::optional<QString> firstMissingParameter() const;

private:
    // ": Stereo44100CUSTOM_3.wav" once the filter is made, else nothing.
    QString madeStatus() const;

    Options &options;
    FilterRunListener &parentWindow;
    QString samplingRate;
    const ConfigurationEntries configEntries;
    mutable std::mutex stateMutex;
    QString madeWav;
    int customFileNumber = 1;
    QList<SliderSetting> sliderRecord;
    std::optional<QString> templateName;
    FilterRun filterRun;
    // Last, so the thread has ended before anything it uses goes away.
    WorkerThread worker;
};
