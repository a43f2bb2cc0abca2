#pragma once

#include <QDateTime>

#include "RunFeedback.h"
#include "engine/ConfigurationEntries.h"
#include "engine/CustomFilterDrcProcessor.h"
#include "engine/CustomParameterMapping.h"
#include "engine/FilterRunListener.h"
#include "settings/SamplingRate.h"

#include <QGroupBox>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Options;
class QComboBox;
class QLabel;
class QPushButton;
class RunProgress;
class UseFilterAction;
class QSlider;
class TemplateLoader;

// The Generate Custom Filters tab. Six sliders shape a DRC parameter set that
// starts as one of DRC's standard templates; the tab is usable for a rate only
// when both of that rate's impulse responses have been recorded.
//
// Slider handlers run on QSlider::valueChanged, which fires for every change of
// position, by the user or by the program, and not when a slider is set to the
// position it has. A template load therefore leaves the template's own values
// for every slider that did not move.
class CustomizedFilterPanel : public QGroupBox {
    Q_OBJECT

public:
    explicit CustomizedFilterPanel(Options &options, QWidget *parent = nullptr);
    // Stops the tools of a run in flight at once, then joins its thread: the
    // run reports to this panel.
    ~CustomizedFilterPanel() override;

    // Asks a run in flight to start no further tool; returns at once. The
    // program's exit then stops the tools still running.
    void stopRun();
    // Stops a run in flight at once; it ends with a status of what finished.
    void cancelRun();
    // Looks again for the selected rate's impulse files after the tool folder
    // changed, as a change of rate would: the tab follows the files and, when
    // they are there, holds the Soft template of that rate.
    void recheckToolFolder();

    // The rate selected in the list, if its text is one of the four rates.
    std::optional<SamplingRate> getSamplingRate();
    // Makes `entries` the current parameter set and positions the sliders from it.
    void loadTemplate(std::unique_ptr<ConfigurationEntries> entries);
    // Enables everything but the rate list, its caption, the template strip and
    // the status line, which stay usable whatever the impulse files.
    void enable(bool enabled);
    // Enables the tab when both impulse files of the selected rate exist.
    void enableDisablePanel();
    void runDRC();
    // From a press until the run has reported its end.
    bool isRunInFlight() const { return feedback->isRunInFlight(); }
    // The six sliders' captions, positions and read-outs, in the order the tab shows them.
    QList<CustomFilterDrcProcessor::SliderSetting> sliderRecord();

    // What the tab's runs report to, safe from any thread: applied on the GUI thread.
    virtual FilterRunListener &runListener();

    const ConfigurationEntries &getConfigEntries() const { return *configEntries; }

    QLabel *getLblLowFrequencyStrength();
    QLabel *getLblMidFrequencyStrength();
    QLabel *getLblHighFrequencyStrength();
    QSlider *getSldLowFrequencyStrength();
    QSlider *getSldMidFrequencyStrength();
    QSlider *getSldHighFrequencyStrength();
    QLabel *getLblLowFrequencyValue();
    QLabel *getLblMidFrequencyValue();
    QLabel *getLblHighFrequencyValue();
    QPushButton *getBtnGenerateCustomFilter();
    QLabel *getLblMpUpperWindow();
    QLabel *getLblMpLowerWindow();
    QLabel *getLblMpWindowExponent();
    QLabel *getLblEpLowerWindow();
    QLabel *getLblEpWindowExponent();
    QLabel *getLblRtWindowExponent();
    QLabel *getLblLowFrequencyPreEchoControl();
    QSlider *getSldLowFrequencyPreEchoControlStrength();
    QLabel *getLblLowFrequencyPreEchoValue();
    QLabel *getLblEpUpperWindow();
    QComboBox *getCboSamplingRate();
    // When the selected rate's two recordings were made.
    QLabel *getLblRecordings();
    QLabel *getLblSamplingRate();
    TemplateLoader *getTemplateLoader();
    QLabel *getLblMidFrequencyPreEchoControl();
    QSlider *getSldMidFrequencyPreEchoControlStrength();
    QLabel *getLblMidFrequencyPreEchoValue();
    QLabel *getLblMaxCorrectionBoost();
    QSlider *getSldMaxCorrectionBoost();
    QLabel *getLblMaxCorrectionBoostValue();
    QLabel *getLblPeakLimitingMaxGain();
    QLabel *getLblStatus();
    RunProgress *getRunProgress();
    // "Use This Filter…" for the filter the last run made.
    UseFilterAction *getUseFilterAction();

private:
    // The blue read-outs and the parameter each shows.
    std::vector<std::pair<QLabel *, EntryNames>> readouts();
    // Each read-out's units in its tooltip, for the values shown now.
    void showUnits();
    // "Min phase lower window: 1024 (1024 samples, 23.2 ms at 44100 Hz)" per read-out.
    QStringList readoutRecord();
    void initialize();
    // What the lazy getters make: a caption, or a read-out in blue; a slider
    // from 0 to 100 at 50 that reports every move to `handler`.
    QLabel *newLabel(const QString &text, bool readOut = false);
    QSlider *newSlider(CustomParameterMapping::Slider slider);

    // A slider with its caption and its read-out.
    struct SliderControls {
        QLabel *caption = nullptr;
        QSlider *slider = nullptr;
        QLabel *readOut = nullptr;
    };
    // Made on first use.
    SliderControls controlsOf(CustomParameterMapping::Slider slider);
    // Where a slider's controls are kept, made or not.
    SliderControls &held(CustomParameterMapping::Slider slider);

    void samplingRateItemChanged();
    // Writes what the moved slider decides into the parameter set and shows it.
    void sliderMoved(CustomParameterMapping::Slider moved);
    // The read-out of a parameter the tab shows; other parameters show nowhere.
    void showEntry(EntryNames name, const QString &value);

    // A parameter the tab shows, with the words before its value.
    struct ParameterReadOut {
        EntryNames name;
        const char *caption;
        QLabel *label = nullptr;
    };
    ParameterReadOut &readOutOf(EntryNames name);

    Options &options;
    // In the order of CustomParameterMapping::sliders.
    std::array<SliderControls, CustomParameterMapping::sliders.size()> sliders{};
    QPushButton *btnGenerateCustomFilter = nullptr;
    std::array<ParameterReadOut, 8> readOuts{{
        {EntryNames::MPLowerWindow, "Min phase lower window: "},
        {EntryNames::EPLowerWindow, "Excess phase lower window: "},
        {EntryNames::MPWindowExponent, "Min phase window exponent: "},
        {EntryNames::RTWindowExponent, "Ringing truncation window exponent: "},
        {EntryNames::EPWindowExponent, "Excess phase window exponent: "},
        {EntryNames::MPUpperWindow, "Min phase upper window: "},
        {EntryNames::EPUpperWindow, "Excess phase upper window: "},
        {EntryNames::PLMaxGain, "Peak limiting max gain: "},
    }};
    std::unique_ptr<ConfigurationEntries> configEntries;
    QComboBox *cboSamplingRate = nullptr;
    QLabel *lblRecordings = nullptr;
    QLabel *lblSamplingRate = nullptr;
    TemplateLoader *templateLoader = nullptr;
    QLabel *lblStatus = nullptr;

    RunProgress *runProgress = nullptr;
    UseFilterAction *useFilterAction = nullptr;
    // The rate and start of the run in flight, for what it made; GUI thread.
    QString runRate;
    QDateTime runStart;

    // The Generate button is usable only while the tab is enabled and no run
    // is in flight; a rate change during a run must not free it early.
    std::unique_ptr<RunFeedback> feedback;
};
