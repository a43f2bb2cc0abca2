#pragma once

#include <QDateTime>

#include "RunFeedback.h"
#include "engine/StandardFilterRunListener.h"

#include <QGroupBox>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class DrcProcessor;
class Options;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class RunProgress;
class UseFilterAction;

// The "Generate Standard Filters" tab: a rate, DRC's five standard types, an
// optional microphone calibration file, and one button that starts a
// standard run on its own thread. The run reports to the tab's RunFeedback,
// which carries its reports over to the GUI thread.
class StandardFiltersPanel : public QGroupBox {
    Q_OBJECT

public:
    explicit StandardFiltersPanel(Options &options, QWidget *parent = nullptr);
    // Stops the tools of a run in flight at once, then joins its thread.
    ~StandardFiltersPanel() override;

    // Asks a run in flight to start no further tool; returns at once. The
    // program's exit then stops the tools still running.
    void stopRun();
    // Stops a run in flight at once; it ends with a status of what finished.
    void cancelRun();
    // Looks again for the selected rate's impulse files, as a change of rate
    // does: after the tool folder changed.
    void recheckToolFolder();

    // What the tab's runs report to, from any thread.
    virtual StandardFilterRunListener &runListener();

    // Enables the button if and only if both impulse files of the selected rate exist.
    void enableDisableGenerateFiltersButton();
    void runDRC();
    // From a press until the run has reported its end.
    bool isRunInFlight() const { return feedback->isRunInFlight(); }

    QLabel *getLblSamplingRate();
    QComboBox *getCboSamplingRate();
    // When the selected rate's two recordings were made.
    QLabel *getLblRecordings();
    QPushButton *getBtnGenerateFilters();
    QLabel *getLblStatus();
    QLabel *getLblFilterTypes();
    QCheckBox *getChkERB();
    QCheckBox *getChkMinimal();
    QCheckBox *getChkSoft();
    QCheckBox *getChkNormal();
    QLabel *getLblSpace1();
    QLabel *getLblSpace0();
    QCheckBox *getChkStrong();
    QCheckBox *getChkMicCompensation();
    QLabel *getLblMicCompensation();
    RunProgress *getRunProgress();
    // "Use This Filter…" for the filters the last run made.
    UseFilterAction *getUseFilterAction();
    // The chooser of the last calibration choice; none before the first.
    QFileDialog *getFcMicComp() const { return fcMicComp; }

private:
    void initialize();
    void initializeMicCompensation();
    void micCompensationClicked(bool ticked);
    QCheckBox *checkBoxOf(FilterType type);

    Options &options;
    QLabel *lblSamplingRate = nullptr;
    QComboBox *cboSamplingRate = nullptr;
    QLabel *lblRecordings = nullptr;
    QPushButton *btnGenerateFilters = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblFilterTypes = nullptr;
    // One box per standard type, in the order of FilterTypes::all.
    std::array<QCheckBox *, FilterTypes::all.size()> typeBoxes{};
    QLabel *lblSpace1 = nullptr;
    QLabel *lblSpace0 = nullptr;
    QCheckBox *chkMicCompensation = nullptr;
    QLabel *lblMicCompensation = nullptr;
    QFileDialog *fcMicComp = nullptr;
    RunProgress *runProgress = nullptr;
    UseFilterAction *useFilterAction = nullptr;
    // The rate and start of the run in flight, for what it made; GUI thread.
    QString runRate;
    QDateTime runStart;
    StandardFiltersPanel *runtimeInstance = nullptr;

    // The Generate button is usable only while both impulse files of the
    // selected rate were found and no run is in flight.
    // From any thread. A run in flight gets the boxes as they were at its
    // press; otherwise the GUI thread answers at the moment of asking.
    bool checkSelectedFilterType(FilterType type);

    std::unique_ptr<RunFeedback> feedback;
    // The boxes ticked at the press of the run in flight, which its worker asks for.
    std::mutex tickedMutex;
    std::optional<std::set<FilterType>> tickedAtPress;
};
