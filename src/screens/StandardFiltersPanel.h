#pragma once

#include "engine/StandardFilterRunListener.h"
#include "tools/WorkerBridge.h"

#include <QGroupBox>
#include <memory>

class DrcProcessor;
class Options;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class RunProgress;

// The "Generate Standard Filters" tab: a rate, DRC's five standard types, an
// optional microphone calibration file, and one button that starts a
// standard run on its own thread. The run reports back through the listener
// calls, which this tab carries over to the GUI thread.
class StandardFiltersPanel : public QGroupBox, public StandardFilterRunListener {
    Q_OBJECT

public:
    explicit StandardFiltersPanel(Options &options, QWidget *parent = nullptr);
    // Starts no further tool of a run in flight and waits for its thread.
    ~StandardFiltersPanel() override;

    // Asks a run in flight to start no further tool; returns at once.
    void stopRun();
    // Stops a run in flight at once; it ends with a status of what finished.
    void cancelRun();
    // Looks again for the selected rate's impulse files, as a change of rate
    // does: after the tool folder changed.
    void recheckToolFolder();

    // From any thread; applied on the GUI thread.
    void setStatus(const QString &text) override;
    void enableDisableGenerateFiltersButton(bool enabled) override;
    void setProgress(int finished, int total) override;
    // From any thread; answered on the GUI thread, at the moment of asking.
    bool checkSelectedFilterType(FilterType type) override;

    // Enables the button if and only if both impulse files of the selected rate exist.
    void enableDisableGenerateFiltersButton();
    void runDRC();
    // From a press until the run has reported its end.
    bool isRunInFlight() const { return runInFlight; }

    QLabel *getLblSamplingRate();
    QComboBox *getCboSamplingRate();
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
    // The chooser of the last calibration choice; none before the first.
    QFileDialog *getFcMicComp() const { return fcMicComp; }

private:
    void initialize();
    void initializeMicCompensation();
    void micCompensationClicked(bool ticked);
    QCheckBox *checkBoxOf(FilterType type);
    // The button state for the selected rate; with `explain`, a button
    // disabled for want of recordings says why on the status line.
    void applyRateState(bool explain);

    Options &options;
    QLabel *lblSamplingRate = nullptr;
    QComboBox *cboSamplingRate = nullptr;
    QPushButton *btnGenerateFilters = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblFilterTypes = nullptr;
    QCheckBox *chkERB = nullptr;
    QCheckBox *chkMinimal = nullptr;
    QCheckBox *chkSoft = nullptr;
    QCheckBox *chkNormal = nullptr;
    QLabel *lblSpace1 = nullptr;
    QLabel *lblSpace0 = nullptr;
    QCheckBox *chkStrong = nullptr;
    QCheckBox *chkMicCompensation = nullptr;
    QLabel *lblMicCompensation = nullptr;
    QFileDialog *fcMicComp = nullptr;
    RunProgress *runProgress = nullptr;
    StandardFiltersPanel *runtimeInstance = nullptr;

    WorkerBridge bridge{*this};
    // From a press until the run reports its end; GUI thread only.
    bool runInFlight = false;
    // The status line shows why the button is disabled, not a run's words.
    bool statusGivesReason = false;
    std::unique_ptr<DrcProcessor> processor;
};
