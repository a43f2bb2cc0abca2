#pragma once

#include "ConfigurationEntries.h"
#include "FilterProcessor.h"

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
class CustomFilterDrcProcessor : public FilterProcessor {
public:
    // Copies the eighteen values of `configEntries` now, on the caller's
    // thread, so later edits on the tab do not reach this run.
    CustomFilterDrcProcessor(Options &options, FilterRunListener &parentWindow, const QString &samplingRate,
                             const ConfigurationEntries &configEntries);

    // Waits for the run's thread to end.
    ~CustomFilterDrcProcessor() override;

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
    // The template the sliders still match ("soft 44100"), for the record;
    // none when they were moved since. Called before start().
    void setTemplateName(const std::optional<QString> &name);
    // The tab's read-outs with their units, one line each, for the record.
    void setReadoutRecord(const QStringList &lines);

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
    // The first parameter (alphabetically) that has no value, if any.
    std::optional<QString> firstMissingParameter() const;

protected:
    // A value never set would leave DRC an undefined text; the tab loads a
    // template before a run can start, so this only guards a fault.
    std::optional<QString> notStartedReason() const override;
    std::vector<PairPlan> plansAtStart() override;
    // Numbered only once this run has the tool folder to itself, so two runs
    // cannot take one number.
    void folderClaimed(std::vector<PairPlan> &plans) override;
    // The record of what made the filter, beside it.
    void pairsEnded(const FilterRun::Folders &folders, const std::vector<PairPlan> &plans,
                    const std::vector<bool> &made, const QString &pointsText) override;
    // ": Stereo44100CUSTOM_3.wav" once the filter is made, else nothing.
    QString madeStatus() const override;

private:
    const ConfigurationEntries configEntries;
    mutable std::mutex stateMutex;
    QString madeWav;
    int customFileNumber = 1;
    QList<SliderSetting> sliderRecord;
    std::optional<QString> templateName;
    QStringList readoutRecord;
};
