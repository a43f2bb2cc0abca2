/*
 * Shows measured and predicted curves for one sampling rate and keeps them in step with the files
 * on disk. Showing the tab, a settled file event or a new rate leads to refresh, which renews the
 * watched paths and the rate list and then calls startComputation. That gathers the inputs and, if
 * they differ from those shown, computes on a worker thread; computationDone stores the results
 * and their inputs together. showResults then draws from the stored results, so changing the
 * channel, the ticked filters or a display option needs no new computation. Only one worker runs
 * at a time, and requests made meanwhile are folded into one later refresh.
 */
#include "ResultsPanel.h"
#include "UseFilterWindow.h"

#include "CurveLegend.h"
#include "FrequencyResponsePlot.h"
#include "ImpulsePlot.h"
#include "PlotCurve.h"
#include "PlotZoom.h"
#include "TabPlumbing.h"
#include "analysis/FilterCatalog.h"
#include "analysis/ResultsCsv.h"
#include "analysis/ResultsCurves.h"
#include "settings/Options.h"
#include "settings/SamplingRate.h"
#include "tools/CheckedWrite.h"
#include "tools/ToolFolder.h"
#include "tools/WorkerThread.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {
// File events come in bursts (SoX writing, a run moving files); one look after they settle is enough.
constexpr int settleMilliseconds = 300;
// The standard types and one custom filter share a line; more start another,
// so a rate of many filters cannot widen the tab beyond a small window.
constexpr int filtersPerLine = 6;

// The plots' own terms for a curve the analysis assembled.
QVector<PlotCurve> plotCurves(const QVector<ResultsCurves::Curve> &curves)
{
    QVector<PlotCurve> made;
    made.reserve(curves.size());
    for (const ResultsCurves::Curve &curve : curves) {
        QColor colour(curve.colour.red, curve.colour.green, curve.colour.blue);
        // A factor of 100 stands for the colour unchanged, so only other factors go through
        // lighter(); 150 would make it half as bright again.
        if (curve.lighter != 100)
            colour = colour.lighter(curve.lighter);
        Qt::PenStyle style = Qt::SolidLine;
        switch (curve.line) {
        case ResultsCurves::Line::solid:
            break;
        case ResultsCurves::Line::dashed:
            style = Qt::DashLine;
            break;
        case ResultsCurves::Line::dotted:
            style = Qt::DotLine;
            break;
        case ResultsCurves::Line::dashDotted:
            style = Qt::DashDotLine;
            break;
        }
        made.append({curve.name, colour, curve.points, style, true, curve.note, curve.moreLines, curve.lowerPoints,
                     curve.thin ? 0.8 : 1.5});
    }
    return made;
}
} // namespace

// What one computation was made from, so a refresh can tell whether anything changed.
struct ResultsPanel::Inputs {
    QString root;
    QString rate;
    int smoothing = ResponseAnalysis::defaultSmoothing;
    QStringList filters;
    // Held as plain number pairs, so that the comparison below is by value and an edited target
    // counts as a change.
    std::vector<std::pair<double, double>> target;
    // Name, size and modification time of every file read.
    QStringList stamps;

    // Every member takes part, so whatever is added to this struct also decides whether a refresh
    // computes again. An input that the computation uses but that is missing here would leave old
    // curves standing after it changed.
    bool operator==(const Inputs &other) const = default;
};

// Nothing is read from the recordings yet; the first showEvent does that. The last rate used waits
// in pendingRate until updateRates finds it among the rates on offer.
ResultsPanel::ResultsPanel(Options &options, QWidget *parent)
    : QWidget(parent), options(options), pendingRate(options.getSweepSettings().lastRate)
{
    initialize();
}

void ResultsPanel::selectRate(const QString &rate)
{
    // Taken when the rate is offered, which may be only once its recordings are seen.
    pendingRate = rate;
    // While hidden, the panel only remembers the rate, since showEvent refreshes anyway.
    if (isVisible())
        refresh();
}

// The worker's function holds a bare pointer to this panel and posts through bridge, so the thread
// must have ended before any member goes. The flag is shared with the running request and is set
// before the wait, so that the computation can learn that its result is no longer wanted.
ResultsPanel::~ResultsPanel()
{
    bridge.close();
    if (abandoned)
        abandoned->store(true);
    if (worker)
        worker->wait();
}

void ResultsPanel::initialize()
{
    auto *grid = new QGridLayout(this);
    auto *controls = new QHBoxLayout;
    controls->addWidget(getLblSamplingRate());
    controls->addWidget(getCboSamplingRate());
    controls->addSpacing(16);
    controls->addWidget(getLblChannel());
    controls->addWidget(getRdoLeft());
    controls->addWidget(getRdoRight());
    controls->addWidget(getRdoBoth());
    // Called for its effect alone: it joins the three radio buttons into one exclusive group and
    // ticks Both, which channelChoice relies on.
    getBtnGrpChannel();
    controls->addSpacing(16);
    controls->addWidget(getChkFilterResponses());
    controls->addWidget(getChkPositions());
    controls->addStretch(1);
    controls->addWidget(getBtnExport());
    grid->addLayout(controls, 0, 0, 1, 3);

    auto *filters = new QHBoxLayout;
    filters->addWidget(getLblFilters());
    filters->addWidget(getPnlFilters(), 1);
    // Beside the filters it may wrap, so many filters keep the tab narrow.
    lblRecordings = new QLabel;
    lblRecordings->setWordWrap(true);
    filters->addWidget(lblRecordings, 0, Qt::AlignTop);
    grid->addLayout(filters, 1, 0, 1, 3);
    TabPlumbing::place(grid, getPltFrequency(), {.row = 2, .columnSpan = 2});
    // The legends share the right-hand column; they scroll, so the most
    // curves a rate can have all stay within reach at any height.
    TabPlumbing::place(grid, getLstFrequencyLegend(), {.row = 2, .column = 2});
    // The figures sit beside the impulses, so a dozen of them leave the plots their height.
    TabPlumbing::place(grid, getPltImpulse(), {.row = 3});
    // They scroll once there are more than the height holds, rather than
    // taking height from the response plot above.
    scrFigures = new QScrollArea;
    scrFigures->setWidget(figureLines());
    scrFigures->setWidgetResizable(true);
    // On the tab's own background, as a plain label would be.
    scrFigures->viewport()->setAutoFillBackground(false);
    scrFigures->setFrameShape(QFrame::NoFrame);
    scrFigures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    getLblFigures()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TabPlumbing::place(grid, scrFigures, {.row = 3, .column = 1});
    TabPlumbing::place(grid, getLstImpulseLegend(), {.row = 3, .column = 2});
    auto *reading = new QHBoxLayout;
    reading->addWidget(getLblExplanation(), 1);
    reading->addWidget(getChkLevelMatch());
    reading->addSpacing(16);
    reading->addWidget(getLblSmoothing());
    reading->addWidget(getCboSmoothing());
    reading->addSpacing(16);
    reading->addWidget(getBtnUseFilter());
    grid->addLayout(reading, 4, 0, 1, 3);
    TabPlumbing::place(grid, getLblFaults(), {.row = 5, .columnSpan = 3});
    TabPlumbing::place(grid, getLblStatus(), {.row = 6, .columnSpan = 3});
    grid->setRowStretch(2, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    // Empty texts hide both lines from the start, so they take no height until there is something
    // to say.
    setStatus(QString());
    setFaults(QString());

    watcher = new QFileSystemWatcher(this);
    settleTimer = new QTimer(this);
    // Each event restarts the single-shot timer, so a burst ends in one refresh: events at 0, 100
    // and 250 ms lead to one look at 550 ms.
    settleTimer->setSingleShot(true);
    settleTimer->setInterval(settleMilliseconds);
    connect(settleTimer, &QTimer::timeout, this, [this] {
        // A hidden tab skips the work, because showing it refreshes in any case.
        if (isVisible())
            refresh();
    });
    connect(watcher, &QFileSystemWatcher::directoryChanged, settleTimer, qOverload<>(&QTimer::start));
    connect(watcher, &QFileSystemWatcher::fileChanged, settleTimer, qOverload<>(&QTimer::start));
}

QLabel *ResultsPanel::getLblSamplingRate()
{
    return TabPlumbing::lazy(lblSamplingRate, [] { return new QLabel(QStringLiteral("Sampling rate:")); });
}

QComboBox *ResultsPanel::getCboSamplingRate()
{
    return TabPlumbing::lazy(cboSamplingRate, [this] {
        auto *made = new QComboBox;
        // Any change of the current index starts a computation, which is why updateRates blocks
        // this signal while it refills the box.
        connect(made, &QComboBox::currentIndexChanged, this, &ResultsPanel::rateChanged);
        return made;
    });
}

QLabel *ResultsPanel::getLblChannel()
{
    return TabPlumbing::lazy(lblChannel, [] { return new QLabel(QStringLiteral("Channel:")); });
}

QButtonGroup *ResultsPanel::getBtnGrpChannel()
{
    return TabPlumbing::lazy(btnGrpChannel, [this] {
        auto *made = new QButtonGroup(this);
        made->setExclusive(true);
        made->addButton(getRdoLeft());
        made->addButton(getRdoRight());
        made->addButton(getRdoBoth());
        getRdoBoth()->setChecked(true);
        // Connected after Both is ticked, so building the group draws nothing. Switching buttons
        // toggles two of them, one off and one on; acting only on the one switched on gives a
        // single redraw.
        connect(made, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool checked) {
            if (checked)
                showResults();
        });
        return made;
    });
}

QRadioButton *ResultsPanel::getRdoLeft()
{
    return TabPlumbing::lazy(rdoLeft, [] { return new QRadioButton(QStringLiteral("Left")); });
}

QRadioButton *ResultsPanel::getRdoRight()
{
    return TabPlumbing::lazy(rdoRight, [] { return new QRadioButton(QStringLiteral("Right")); });
}

QRadioButton *ResultsPanel::getRdoBoth()
{
    return TabPlumbing::lazy(rdoBoth, [] { return new QRadioButton(QStringLiteral("Both")); });
}

QCheckBox *ResultsPanel::getChkFilterResponses()
{
    return TabPlumbing::lazy(chkFilterResponses, [this] {
        auto *made = new QCheckBox(QStringLiteral("Filter responses"));
        made->setToolTip(QStringLiteral("Also plot each ticked filter's own response"));
        connect(made, &QCheckBox::toggled, this, &ResultsPanel::showResults);
        return made;
    });
}

QCheckBox *ResultsPanel::getChkPositions()
{
    return TabPlumbing::lazy(chkPositions, [this] {
        auto *made = new QCheckBox(QStringLiteral("Positions"));
        made->setChecked(true);
        made->setToolTip(QStringLiteral("Also plot the response at each microphone position, their spread, and "
                                        "each ticked filter's prediction at every position"));
        // Hidden until showResults finds results with more than the plain recordings, that is,
        // with position numbers. Its tick is kept while hidden, so the choice holds when positions
        // appear again.
        made->setVisible(false);
        connect(made, &QCheckBox::toggled, this, &ResultsPanel::showResults);
        return made;
    });
}

QPushButton *ResultsPanel::getBtnExport()
{
    return TabPlumbing::lazy(btnExport, [this] {
        auto *made = new QPushButton(QStringLiteral("Export\u2026"));
        made->setEnabled(false);
        connect(made, &QPushButton::clicked, this, &ResultsPanel::exportClicked);
        return made;
    });
}

QWidget *ResultsPanel::figureLines()
{
    // The headroom of the ticked filters follows the deviation figures.
    auto *figures = new QWidget;
    auto *lines = new QVBoxLayout(figures);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(getLblFigures());
    lines->addWidget(getLblHeadroom());
    lines->addStretch(1);
    figures->setAutoFillBackground(false);
    getLblFigures()->setAutoFillBackground(false);
    return figures;
}

QLabel *ResultsPanel::getLblHeadroom()
{
    return TabPlumbing::lazy(lblHeadroom, [] {
        auto *made = new QLabel;
        made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Several filters' lines must not widen the tab.
        made->setWordWrap(true);
        made->setToolTip(QStringLiteral("Turn the level down by the recommended preamp in front of the filter, "
                                        "so that its boosts cannot clip"));
        return made;
    });
}

QPushButton *ResultsPanel::getBtnUseFilter()
{
    return TabPlumbing::lazy(btnUseFilter, [this] {
        auto *made = new QPushButton(QStringLiteral("Use This Filter\u2026"));
        made->setToolTip(QStringLiteral("Write the convolver set-ups for a ticked filter"));
        made->setEnabled(false);
        connect(made, &QPushButton::clicked, this, [this] {
            // The ticks are read at the moment of the click, so the window gets the present
            // choice; the first ticked filter is passed as the one to begin with.
            const QStringList ticked = tickedFilters();
            if (ticked.isEmpty())
                return;
            // Made at the first use and kept, with this panel as its parent, so later clicks reach
            // the same window with new arguments.
            if (!useFilter)
                useFilter = new UseFilterWindow(options, this);
            useFilter->useFilter(getCboSamplingRate()->currentText(), ticked.first(), ticked);
        });
        return made;
    });
}

QLabel *ResultsPanel::getLblFilters()
{
    return TabPlumbing::lazy(lblFilters, [] { return new QLabel(QStringLiteral("Filters:")); });
}

QWidget *ResultsPanel::getPnlFilters()
{
    return TabPlumbing::lazy(pnlFilters, [this] {
        auto *made = new QWidget;
        filterLayout = new QGridLayout(made);
        filterLayout->setContentsMargins(0, 0, 0, 0);
        lblNoFilters = new QLabel(QStringLiteral("none for this rate yet"));
        lblNoFilters->setEnabled(false);
        filterLayout->addWidget(lblNoFilters, 0, 0, 1, filtersPerLine);
        // The column after the last check box takes the spare width, so the boxes stay together on
        // the left instead of spreading across the panel.
        filterLayout->setColumnStretch(filtersPerLine, 1);
        return made;
    });
}

FrequencyResponsePlot *ResultsPanel::getPltFrequency()
{
    return TabPlumbing::lazy(pltFrequency, [] {
        auto *made = new FrequencyResponsePlot;
        made->useCompactLayout();
        new PlotZoom(*made);
        return made;
    });
}

CurveLegend *ResultsPanel::getLstFrequencyLegend()
{
    return TabPlumbing::lazy(lstFrequencyLegend, [this] { return new CurveLegend(*getPltFrequency()); });
}

CurveLegend *ResultsPanel::getLstImpulseLegend()
{
    return TabPlumbing::lazy(lstImpulseLegend, [this] { return new CurveLegend(*getPltImpulse()); });
}

ImpulsePlot *ResultsPanel::getPltImpulse()
{
    return TabPlumbing::lazy(pltImpulse, [] {
        auto *made = new ImpulsePlot;
        made->useCompactLayout();
        // The range begins at a negative time so that what comes before the zero point is visible
        // too. The limits are the computation's own, so the plot spans the stretch named there.
        made->setTimeRange(-ResultsComputation::impulseBeforeMs, ResultsComputation::impulseAfterMs);
        new PlotZoom(*made);
        return made;
    });
}

QLabel *ResultsPanel::getLblFigures()
{
    return TabPlumbing::lazy(lblFigures, [] {
        auto *made = new QLabel;
        made->setTextInteractionFlags(Qt::TextSelectableByMouse);
        made->setToolTip(QStringLiteral("Deviation from the target over 30 Hz to 16 kHz, about its mean: "
                                        "standard deviation and maximum; over positions: the mean over the "
                                        "positions of the speakers' standard deviations there, and the "
                                        "worst position's"));
        return made;
    });
}

QLabel *ResultsPanel::getLblExplanation()
{
    return TabPlumbing::lazy(lblExplanation, [] {
        auto *made = new QLabel(QStringLiteral("\u00B1x dB: standard deviation from the target, 30 Hz\u201316 kHz, "
                                               "level removed; max: largest such deviation"));
        made->setWordWrap(true);
        // Wraps, so it never widens the tab.
        made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return made;
    });
}

QCheckBox *ResultsPanel::getChkLevelMatch()
{
    return TabPlumbing::lazy(chkLevelMatch, [this] {
        auto *made = new QCheckBox(QStringLiteral("Level-match to target"));
        made->setChecked(true);
        made->setToolTip(QStringLiteral("Move each predicted curve by its mean deviation over 30 Hz to "
                                        "16 kHz, so its shape is compared with the target's as the "
                                        "figures compare them; the legend shows by how much"));
        connect(made, &QCheckBox::toggled, this, &ResultsPanel::showResults);
        return made;
    });
}

QLabel *ResultsPanel::getLblSmoothing()
{
    return TabPlumbing::lazy(lblSmoothing, [] { return new QLabel(QStringLiteral("Smoothing:")); });
}

QComboBox *ResultsPanel::getCboSmoothing()
{
    return TabPlumbing::lazy(cboSmoothing, [this] {
        auto *made = new QComboBox;
        // The fraction goes in as item data next to its text; findData below and smoothing() work
        // with that number and do not depend on the wording.
        for (const int fraction : ResponseAnalysis::smoothingChoices)
            made->addItem(QStringLiteral("1/%1 octave").arg(fraction), fraction);
        made->setCurrentIndex(made->findData(ResponseAnalysis::defaultSmoothing));
        made->setToolTip(QStringLiteral("The smoothing of the curves, the figures and the exported CSV"));
        // Connected last, since filling the box and choosing the default also change the index and
        // would otherwise start a computation during construction. Unlike the check boxes,
        // smoothing alters the computed values, so a redraw would not be enough.
        connect(made, &QComboBox::currentIndexChanged, this, [this] { startComputation(); });
        return made;
    });
}

// Reads the member directly because a const method cannot build the box; before the box exists,
// the default it would start with is returned.
int ResultsPanel::smoothing() const
{
    return cboSmoothing ? cboSmoothing->currentData().toInt() : ResponseAnalysis::defaultSmoothing;
}

QLabel *ResultsPanel::getLblFaults()
{
    return TabPlumbing::lazy(lblFaults, [] {
        auto *made = new QLabel;
        made->setStyleSheet(QStringLiteral("color: #b00000"));
        made->setWordWrap(true);
        return made;
    });
}

QLabel *ResultsPanel::getLblStatus()
{
    // Wraps, so a long export path or failure never widens the window.
    return TabPlumbing::lazy(lblStatus, [this] { return TabPlumbing::newStatusLabel(this); });
}

void ResultsPanel::setStatus(const QString &text)
{
    // An empty line gives its height to the plots.
    getLblStatus()->setText(text);
    getLblStatus()->setVisible(!text.isEmpty());
}

void ResultsPanel::setFaults(const QString &text)
{
    getLblFaults()->setText(text);
    getLblFaults()->setVisible(!text.isEmpty());
}

// Goes by the visible text, which is the filter's name. The pointer is good only until
// updateFilterBoxes next rebuilds the boxes, and is null when no box has that name.
QCheckBox *ResultsPanel::filterCheckBox(const QString &name) const
{
    for (QCheckBox *box : filterBoxes) {
        if (box->text() == name)
            return box;
    }
    return nullptr;
}

QStringList ResultsPanel::filterNames() const
{
    QStringList names;
    for (const QCheckBox *box : filterBoxes)
        names << box->text();
    return names;
}

// The radio buttons must exist already, as they are used here without their getters. Anything but
// Left or Right counts as Both.
ResultsPanel::ChannelChoice ResultsPanel::channelChoice() const
{
    if (rdoLeft->isChecked())
        return ChannelChoice::left;
    if (rdoRight->isChecked())
        return ChannelChoice::right;
    return ChannelChoice::both;
}

// Empty when no tool folder is set, so callers have to cope with an empty path; watchFolders, for
// one, then watches nothing.
QString ResultsPanel::root() const
{
    return options.getRoomCorrectionRootPath().value_or(QString());
}

void ResultsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// The order matters: startComputation reads the rate from the box that updateRates fills, and adds
// single files to the watcher that watchFolders has just emptied.
void ResultsPanel::refresh()
{
    // A recording or a run since the last look: its rate is the one to see.
    if (const auto last = options.getSweepSettings().lastRate; last != seenLastRate) {
        // Remembering the rate last seen makes it take effect only when it changes. Without this,
        // every refresh would pull the box back to it and undo a rate the user chose since.
        seenLastRate = last;
        if (last)
            pendingRate = last;
    }
    watchFolders();
    updateRates();
    startComputation();
}

void ResultsPanel::recheckToolFolder()
{
    if (isVisible())
        refresh();
}

// Drops every watched path and adds the folders anew, so a changed tool folder leaves no old paths
// behind. Single files are not added here: startComputation does that while stamping them. If a
// worker is busy, that step waits for the refresh that follows it.
void ResultsPanel::watchFolders()
{
    // The list is tested first because Qt prints a warning when asked to remove an empty one.
    if (!watcher->directories().isEmpty())
        watcher->removePaths(watcher->directories());
    if (!watcher->files().isEmpty())
        watcher->removePaths(watcher->files());
    const QString base = root();
    if (base.isEmpty())
        return;
    // The tool folder itself too: a first filter run may be what makes ConvolverFilters.
    for (const QString &folder : {base, base + ToolFolder::drcSampleFolder, base + ToolFolder::convolverFilters}) {
        const QString path = ToolFolder::fileSystemPath(folder);
        // Only folders that exist can be watched. One that is made later shows up as a change in
        // the tool folder, and the refresh that follows adds it here.
        if (QFileInfo(path).isDir())
            watcher->addPath(path);
    }
}

void ResultsPanel::updateRates()
{
    QComboBox *box = getCboSamplingRate();
    const QString current = box->currentText();
    QStringList rates;
    for (const SamplingRate rate : SamplingRates::all) {
        const QString text = SamplingRates::text(rate);
        if (ToolFolder::hasBothImpulseFiles(root(), text))
            rates << text;
    }
    QStringList offered;
    for (int i = 0; i < box->count(); ++i)
        offered << box->itemText(i);
    // Stays at -1 when no rate is pending or the pending one is not on offer yet. In the latter
    // case pendingRate is left set, so a later refresh can still pick it once both recordings are
    // there.
    const int pending = pendingRate ? static_cast<int>(rates.indexOf(*pendingRate)) : -1;
    if (offered == rates && pending < 0)
        return;
    // Clearing and refilling change the index several times, and each change would start a
    // computation for a rate in passing. refresh starts the one that is wanted after this method
    // returns.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(rates);
    // The rate just recorded or run; else the user's rate while it is still
    // there; else the highest, the usual choice for a new recording.
    const int keep = pending >= 0 ? pending : static_cast<int>(rates.indexOf(current));
    if (pending >= 0)
        pendingRate.reset();
    // With no rates the size less one is -1, which Qt takes as no selection. The text is then
    // empty, and startComputation treats that as nothing to compute.
    box->setCurrentIndex(keep >= 0 ? keep : static_cast<int>(rates.size()) - 1);
}

void ResultsPanel::rateChanged()
{
    startComputation();
}

void ResultsPanel::updateFilterBoxes(const QStringList &names)
{
    // An unchanged list keeps its boxes, so the usual refresh neither flickers nor touches the
    // ticks.
    if (filterNames() == names)
        return;
    // Carries the ticks over by name from the old boxes to the new. It lasts for this call only,
    // so a filter missing from one rate's list comes back ticked when a later list has it again.
    QHash<QString, bool> ticked;
    for (QCheckBox *box : std::as_const(filterBoxes)) {
        ticked.insert(box->text(), box->isChecked());
        delete box;
    }
    filterBoxes.clear();
    for (const QString &name : names) {
        auto *box = new QCheckBox(name);
        // A filter seen for the first time is ticked: it is most likely the one just made.
        box->setChecked(ticked.value(name, true));
        connect(box, &QCheckBox::toggled, this, &ResultsPanel::showResults);
        // Boxes fill the grid line by line, six to each: index 5 ends row 0, and index 6 goes to
        // row 1, column 0.
        const int index = static_cast<int>(filterBoxes.size());
        filterLayout->addWidget(box, index / filtersPerLine, index % filtersPerLine);
        filterBoxes.append(box);
    }
    lblNoFilters->setVisible(filterBoxes.isEmpty());
}

void ResultsPanel::startComputation()
{
    // One computation at a time: a request made meanwhile only sets the flag, and however many
    // come, computationDone makes one refresh of them. That refresh reads the rate, smoothing and
    // files as they are then, so nothing needs to be queued.
    if (worker) {
        refreshPending = true;
        return;
    }
    const QString rate = getCboSamplingRate()->currentText();
    auto inputs = std::make_shared<Inputs>();
    inputs->root = root();
    inputs->rate = rate;
    inputs->smoothing = smoothing();
    if (!rate.isEmpty())
        inputs->filters = FilterCatalog::filtersOf(inputs->root, rate);
    // Done before the comparison and the computation, so the boxes always match the rate in the
    // selector, even while the curves are still being worked out.
    updateFilterBoxes(inputs->filters);
    FrequencyAmplitudePoints target = options.copyPoints().value_or(FrequencyAmplitudePoints());
    // Copied out here because the target itself is moved into the request further down.
    for (const auto &point : target.getPoints())
        inputs->target.emplace_back(point->getFrequency(), point->getAmplitude());
    auto stamp = [&](const QString &toolPath) {
        const QFileInfo info(ToolFolder::fileSystemPath(toolPath));
        // SoX and the recorder may write over a file in place, which its folder does not report.
        if (info.isFile() && !watcher->files().contains(info.filePath()))
            watcher->addPath(info.filePath());
        // The path is stamped even if there is no such file, so a file that appears or vanishes
        // changes the list just as a rewritten one does.
        inputs->stamps << toolPath + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                              QString::number(info.lastModified().toMSecsSinceEpoch());
    };
    if (!rate.isEmpty()) {
        for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
            stamp(ToolFolder::impulseFile(inputs->root, speaker, rate));
            // All possible positions are stamped, not only those present, so the first recording
            // at a further position is noticed.
            for (int k = 1; k <= ToolFolder::maxPositions; ++k)
                stamp(ToolFolder::positionFile(inputs->root, speaker, rate, k));
        }
        for (const QString &name : std::as_const(inputs->filters)) {
            stamp(ToolFolder::stereoFilterFile(inputs->root, rate, name));
            // A new measurement through the filter is new input too.
            for (const ToolFolder::Speaker speaker : ToolFolder::speakers)
                stamp(ToolFolder::recordingFile(inputs->root, speaker, rate, name));
        }
    }
    // Nothing that feeds the computation has changed, so the stored results are only drawn again.
    // The stamps were taken before computing, so a file rewritten during the run differs at the
    // next look and is computed again.
    if (shownInputs && *shownInputs == *inputs) {
        showResults();
        return;
    }
    // Without a rate there is nothing to hand to a worker. The inputs are still stored, so further
    // looks at the same state end at the comparison above, and clearing the results makes
    // showResults empty the plots.
    if (rate.isEmpty()) {
        shownInputs = inputs;
        shown.reset();
        setStatus(TabPlumbing::unreadableToolFolder(inputs->root)
                      .value_or(QStringLiteral("No sampling rate has both recordings yet: record both speakers "
                                               "on the Record Sweep tab.")));
        setFaults(QString());
        showResults();
        return;
    }

    setStatus(QStringLiteral("Computing\u2026"));
    getBtnExport()->setEnabled(false);
    // Each computation gets a flag of its own, shared between its request and the panel; the
    // destructor sets it through the panel's copy.
    abandoned = std::make_shared<std::atomic<bool>>(false);
    ResultsComputation::Request request{inputs->root,      rate,     inputs->filters, std::move(target),
                                        inputs->smoothing, abandoned};
    worker = std::make_unique<WorkerThread>();
    // Runs on the worker thread, so it uses only the request moved into it and no widget.
    // computationDone changes widgets and waits for this very thread, so it has to be handed over
    // through bridge and not called from here.
    worker->start([this, request = std::move(request), inputs] {
        auto results = std::make_shared<ResultsComputation::Results>(ResultsComputation::compute(request));
        bridge.post([this, results, inputs] { computationDone(results, inputs); });
    });
}

void ResultsPanel::computationDone(std::shared_ptr<ResultsComputation::Results> results, std::shared_ptr<Inputs> inputs)
{
    // The thread is joined before its object is destroyed. The worker must be gone before
    // showResults, which keeps Export disabled while there is one, and before refresh, which would
    // otherwise only set the pending flag again.
    worker->wait();
    worker.reset();
    shown = std::move(results);
    shownInputs = std::move(inputs);
    const auto warning = TabPlumbing::showRecordings(lblRecordings, shownInputs->root, shownInputs->rate);
    setStatus(warning.value_or(QString()));
    setFaults(shown->faults.join(QLatin1Char('\n')));
    showResults();
    if (refreshPending) {
        // Cleared before the call, because refresh may start a new worker, and requests made
        // during that run must be able to set it again.
        refreshPending = false;
        refresh();
    }
}

QStringList ResultsPanel::tickedFilters() const
{
    QStringList names;
    for (const QCheckBox *box : filterBoxes) {
        if (box->isChecked())
            names << box->text();
    }
    return names;
}

void ResultsPanel::showResults()
{
    ResultsCurves::Shown curves;
    // Results count only for the rate now selected. If the user goes from 44100 to 48000 while the
    // first is being computed, its results arrive for the wrong rate, and the plots stay empty
    // until the next run is done.
    const bool computed = shown && shownInputs && shownInputs->rate == getCboSamplingRate()->currentText();
    if (computed)
        curves =
            ResultsCurves::assemble(*shown, {channelChoice(), tickedFilters(), getChkFilterResponses()->isChecked(),
                                             getChkLevelMatch()->isChecked(), getChkPositions()->isChecked()});
    getChkPositions()->setVisible(computed && !shown->positionNumbers.isEmpty());
    // Without valid results the curves are empty by default, so these calls also clear the plots,
    // the legends' source and the figures of the rate before.
    getPltFrequency()->setCurves(plotCurves(curves.frequency));
    getPltImpulse()->setCurves(plotCurves(curves.impulse));
    getLblFigures()->setText(curves.figures.join(QLatin1Char('\n')));
    getLblHeadroom()->setText(curves.headroom.join(QLatin1Char('\n')));
    // As wide as the longest line, with room for the scroll bar should the lines outgrow the height.
    if (scrFigures)
        scrFigures->setMinimumWidth(getLblFigures()->sizeHint().width() +
                                    scrFigures->verticalScrollBar()->sizeHint().width());
    // The worker is tested as well, since ticking a box during a computation leads here and would
    // otherwise enable Export again while new results are on their way.
    getBtnExport()->setEnabled(computed && !worker);
    getBtnUseFilter()->setEnabled(computed && !tickedFilters().isEmpty());
}

QString ResultsPanel::csvText() const
{
    // The empty text tells exportTo that nothing has been computed yet. Once there are results,
    // the ticked filters decide what is included, while the channel choice and the other display
    // options play no part.
    if (!shown)
        return {};
    return ResultsCsv::text(*shown, tickedFilters());
}

void ResultsPanel::exportClicked()
{
    // Replaces the dialog of an earlier export, so each one starts fresh with the present rate in
    // its suggested name; deleting a null pointer does nothing.
    delete fcExport;
    fcExport = new QFileDialog(this, QStringLiteral("Export curves as CSV"));
    // Qt's own dialog, so it looks and behaves the same everywhere (and tests can drive it).
    fcExport->setOption(QFileDialog::DontUseNativeDialog, true);
    fcExport->setAcceptMode(QFileDialog::AcceptSave);
    fcExport->setFileMode(QFileDialog::AnyFile);
    fcExport->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    fcExport->setDefaultSuffix(QStringLiteral("csv"));
    fcExport->selectFile(QStringLiteral("QuilletResults") + getCboSamplingRate()->currentText() +
                         QStringLiteral(".csv"));
    fcExport->setWindowModality(Qt::WindowModal);
    connect(fcExport, &QFileDialog::fileSelected, this, &ResultsPanel::exportTo);
    // Returns at once without waiting for an answer. The writing happens in exportTo when a file
    // is chosen, and cancelling the dialog leaves everything as it was.
    fcExport->open();
}

void ResultsPanel::exportTo(const QString &path)
{
    // Built when the file is chosen and not when the dialog opens, so a computation that ends in
    // between is what gets written.
    const QString text = csvText();
    const QString name = QFileInfo(path).fileName();
    if (text.isEmpty()) {
        setStatus(QStringLiteral("Export to %1 failed: there is nothing to export yet").arg(name));
        return;
    }
    // A failed export leaves an earlier file of that name as it was.
    if (const auto error = CheckedWrite::replace(path, text.toUtf8())) {
        setStatus(QStringLiteral("Export to %1 failed: %2").arg(name, *error));
        return;
    }
    setStatus(QStringLiteral("Exported the curves to %1").arg(QDir::toNativeSeparators(path)));
}
