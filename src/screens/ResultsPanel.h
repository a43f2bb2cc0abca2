#pragma once

#include "PlotCurve.h"
#include "analysis/ResultsComputation.h"
#include "analysis/ResultsCurves.h"
#include "tools/WorkerBridge.h"

#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

class CurveLegend;
class FrequencyResponsePlot;
class ImpulsePlot;
class Options;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFileSystemWatcher;
class QGridLayout;
class QHBoxLayout;
class QScrollArea;
class QLabel;
class QPushButton;
class UseFilterWindow;
class QRadioButton;
class QTimer;
class WorkerThread;

// The Results tab: what was measured, the target, and what each finished
// filter of a rate will make of the measurement, as curves, impulses and one
// deviation figure per filter and channel. The computation runs on a worker
// thread; the tab shows "Computing…" meanwhile and never waits for it.
//
// It refreshes itself when it is shown (the target is edited on another tab,
// so this catches every change of it) and, while it is on show, when files
// come and go in the sample or ConvolverFilters folder (a recording or a
// filter run has ended) or when told that the recordings or the tool folder
// changed. Unchanged inputs are not computed again.
class ResultsPanel : public QWidget {
    Q_OBJECT

public:
    using ChannelChoice = ResultsCurves::Channels;

    explicit ResultsPanel(Options &options, QWidget *parent = nullptr);
    // Waits for a computation in flight; it reads nothing of this tab.
    ~ResultsPanel() override;

    // Looks at the tool folder and the target again and recomputes what changed.
    void refresh();
    // The recordings, the filters or the tool folder itself may have changed:
    // a tab on show looks again at once; a hidden one looks when it is shown.
    void recheckToolFolder();
    // Shows `rate` (just recorded) as soon as both its recordings are there.
    void selectRate(const QString &rate);
    // Whether a computation is in flight.
    bool isComputing() const { return worker != nullptr; }

    QComboBox *getCboSamplingRate();
    QRadioButton *getRdoLeft();
    QRadioButton *getRdoRight();
    QRadioButton *getRdoBoth();
    QCheckBox *getChkFilterResponses();
    // On show only when the rate has recordings at microphone positions.
    QCheckBox *getChkPositions();
    QPushButton *getBtnExport();
    // "Use This Filter…": the set-ups of a ticked filter (the first, the
    // others to choose), in a window of its own.
    QPushButton *getBtnUseFilter();
    UseFilterWindow *useFilterWindow() const { return useFilter; }
    QLabel *getLblStatus();
    // When the two recordings on show were made.
    QLabel *getLblRecordings() const { return lblRecordings; }
    QLabel *getLblFigures();
    // Each ticked filter's largest gain, peak sample and recommended preamp.
    QLabel *getLblHeadroom();
    QLabel *getLblFaults();
    // "±x dB: standard deviation from the target, …": what the figures mean.
    QLabel *getLblExplanation();
    // On by default: each predicted curve moved by its mean deviation.
    QCheckBox *getChkLevelMatch();
    QLabel *getLblSmoothing();
    // 1/3, 1/6, 1/12 or 1/24 octave, for the plot, the figures and the CSV.
    QComboBox *getCboSmoothing();
    // The fraction of an octave chosen (6 for 1/6).
    int smoothing() const;
    FrequencyResponsePlot *getPltFrequency();
    ImpulsePlot *getPltImpulse();
    CurveLegend *getLstFrequencyLegend();
    CurveLegend *getLstImpulseLegend();
    // The check box of a filter (SOFT, CUSTOM_2) of the rate on show, or null.
    QCheckBox *filterCheckBox(const QString &name) const;
    QStringList filterNames() const;
    // The export chooser of the last press of "Export…"; none before the first.
    QFileDialog *getFcExport() const { return fcExport; }

    ChannelChoice channelChoice() const;
    // The CSV text of what is on show now.
    QString csvText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Inputs;

    void initialize();
    QWidget *getPnlFilters();
    // The figures and the headroom lines below them, for the scrolling area.
    QWidget *figureLines();
    QButtonGroup *getBtnGrpChannel();
    QLabel *getLblSamplingRate();
    QLabel *getLblChannel();
    QLabel *getLblFilters();

    void updateRates();
    void rateChanged();
    void updateFilterBoxes(const QStringList &names);
    void watchFolders();
    void startComputation();
    void computationDone(std::shared_ptr<ResultsComputation::Results> results, std::shared_ptr<Inputs> inputs);
    void showResults();
    QStringList tickedFilters() const;
    void setStatus(const QString &text);
    void setFaults(const QString &text);
    void exportClicked();
    void exportTo(const QString &path);
    QString root() const;

    Options &options;
    QLabel *lblSamplingRate = nullptr;
    QComboBox *cboSamplingRate = nullptr;
    QLabel *lblChannel = nullptr;
    QButtonGroup *btnGrpChannel = nullptr;
    QRadioButton *rdoLeft = nullptr;
    QRadioButton *rdoRight = nullptr;
    QRadioButton *rdoBoth = nullptr;
    QCheckBox *chkFilterResponses = nullptr;
    QCheckBox *chkPositions = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnUseFilter = nullptr;
    UseFilterWindow *useFilter = nullptr;
    QLabel *lblFilters = nullptr;
    QWidget *pnlFilters = nullptr;
    QGridLayout *filterLayout = nullptr;
    QLabel *lblNoFilters = nullptr;
    QVector<QCheckBox *> filterBoxes;
    FrequencyResponsePlot *pltFrequency = nullptr;
    ImpulsePlot *pltImpulse = nullptr;
    CurveLegend *lstFrequencyLegend = nullptr;
    CurveLegend *lstImpulseLegend = nullptr;
    QLabel *lblFigures = nullptr;
    QLabel *lblHeadroom = nullptr;
    QScrollArea *scrFigures = nullptr;
    QLabel *lblFaults = nullptr;
    QLabel *lblExplanation = nullptr;
    QCheckBox *chkLevelMatch = nullptr;
    QLabel *lblSmoothing = nullptr;
    QComboBox *cboSmoothing = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblRecordings = nullptr;
    QFileDialog *fcExport = nullptr;
    QFileSystemWatcher *watcher = nullptr;
    QTimer *settleTimer = nullptr;

    // Carries a finished computation back to the GUI thread; closed first on
    // the way out, so a result that arrives late is dropped.
    WorkerBridge bridge{*this};
    std::unique_ptr<WorkerThread> worker;
    // Tells the computation in flight that its results will be dropped.
    std::shared_ptr<std::atomic<bool>> abandoned;
    // A refresh asked for while a computation ran; it starts when that one ends.
    bool refreshPending = false;
    // A rate to show once it is offered: the last run's at the start, the
    // one just recorded later.
    std::optional<QString> pendingRate;
    // The settings' last rate as this tab last saw it.
    std::optional<QString> seenLastRate;
    std::shared_ptr<Inputs> shownInputs;
    std::shared_ptr<ResultsComputation::Results> shown;
};
