#include "ResultsPanel.h"

#include "CurveLegend.h"
#include "FrequencyResponsePlot.h"
#include "ImpulsePlot.h"
#include "PlotZoom.h"
#include "ResultsColours.h"
#include "TabPlumbing.h"
#include "analysis/FilterCatalog.h"
#include "analysis/ResultsCsv.h"
#include "settings/FilterType.h"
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

QVector<QPointF> curvePoints(const QVector<double> &decibels, double offset = 0.0)
{
    const QVector<double> &frequencies = ResponseAnalysis::displayFrequencies();
    QVector<QPointF> points;
    points.reserve(decibels.size());
    for (qsizetype i = 0; i < decibels.size() && i < frequencies.size(); ++i)
        points.append({frequencies[i], decibels[i] + offset});
    return points;
}

// "(-3.2 dB)": how far a level-matched curve was moved.
QString offsetNote(double offset)
{
    return QStringLiteral("(%1%2 dB)")
        .arg(offset > 0 ? QStringLiteral("+") : QString(), QString::number(offset, 'f', 1));
}

QString figure(const QString &what, const QString &channel, const ResponseAnalysis::Deviation &deviation)
{
    return QStringLiteral("%1, %2: \u00B1%3 dB, max %4 dB")
        .arg(what, channel, QString::number(deviation.standardDeviation, 'f', 1),
             QString::number(deviation.maximum, 'f', 1));
}
} // namespace

// What one computation was made from, so a refresh can tell whether anything changed.
struct ResultsPanel::Inputs {
    QString root;
    QString rate;
    int smoothing = ResponseAnalysis::defaultSmoothing;
    QStringList filters;
    std::vector<std::pair<double, double>> target;
    // Name, size and modification time of every file read.
    QStringList stamps;

    bool operator==(const Inputs &other) const = default;
};

ResultsPanel::ResultsPanel(Options &options, QWidget *parent)
    : QWidget(parent), options(options), pendingRate(options.getSweepSettings().lastRate)
{
    initialize();
}

void ResultsPanel::selectRate(const QString &rate)
{
    // Taken when the rate is offered, which may be only once its recordings are seen.
    pendingRate = rate;
    if (isVisible())
        refresh();
}

ResultsPanel::~ResultsPanel()
{
    bridge.close();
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
    getBtnGrpChannel();
    controls->addSpacing(16);
    controls->addWidget(getChkFilterResponses());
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
    grid->addWidget(getPltFrequency(), 2, 0, 1, 2);
    // The legends share the right-hand column; they scroll, so the most
    // curves a rate can have all stay within reach at any height.
    grid->addWidget(getLstFrequencyLegend(), 2, 2);
    // The figures sit beside the impulses, so a dozen of them leave the plots their height.
    grid->addWidget(getPltImpulse(), 3, 0);
    // They scroll once there are more than the height holds, rather than
    // taking height from the response plot above.
    scrFigures = new QScrollArea;
    scrFigures->setWidget(getLblFigures());
    scrFigures->setWidgetResizable(true);
    // On the tab's own background, as a plain label would be.
    getLblFigures()->setAutoFillBackground(false);
    scrFigures->viewport()->setAutoFillBackground(false);
    scrFigures->setFrameShape(QFrame::NoFrame);
    scrFigures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    getLblFigures()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(scrFigures, 3, 1);
    grid->addWidget(getLstImpulseLegend(), 3, 2);
    auto *reading = new QHBoxLayout;
    reading->addWidget(getLblExplanation(), 1);
    reading->addWidget(getChkLevelMatch());
    reading->addSpacing(16);
    reading->addWidget(getLblSmoothing());
    reading->addWidget(getCboSmoothing());
    grid->addLayout(reading, 4, 0, 1, 3);
    grid->addWidget(getLblFaults(), 5, 0, 1, 3);
    grid->addWidget(getLblStatus(), 6, 0, 1, 3);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    setStatus(QString());
    setFaults(QString());

    watcher = new QFileSystemWatcher(this);
    settleTimer = new QTimer(this);
    settleTimer->setSingleShot(true);
    settleTimer->setInterval(settleMilliseconds);
    connect(settleTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(watcher, &QFileSystemWatcher::directoryChanged, settleTimer, qOverload<>(&QTimer::start));
    connect(watcher, &QFileSystemWatcher::fileChanged, settleTimer, qOverload<>(&QTimer::start));
}

QLabel *ResultsPanel::getLblSamplingRate()
{
    if (!lblSamplingRate)
        lblSamplingRate = new QLabel(QStringLiteral("Sampling rate:"));
    return lblSamplingRate;
}

QComboBox *ResultsPanel::getCboSamplingRate()
{
    if (!cboSamplingRate) {
        cboSamplingRate = new QComboBox;
        connect(cboSamplingRate, &QComboBox::currentIndexChanged, this, &ResultsPanel::rateChanged);
    }
    return cboSamplingRate;
}

QLabel *ResultsPanel::getLblChannel()
{
    if (!lblChannel)
        lblChannel = new QLabel(QStringLiteral("Channel:"));
    return lblChannel;
}

QButtonGroup *ResultsPanel::getBtnGrpChannel()
{
    if (!btnGrpChannel) {
        btnGrpChannel = new QButtonGroup(this);
        btnGrpChannel->setExclusive(true);
        btnGrpChannel->addButton(getRdoLeft());
        btnGrpChannel->addButton(getRdoRight());
        btnGrpChannel->addButton(getRdoBoth());
        getRdoBoth()->setChecked(true);
        connect(btnGrpChannel, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool checked) {
            if (checked)
                showResults();
        });
    }
    return btnGrpChannel;
}

QRadioButton *ResultsPanel::getRdoLeft()
{
    if (!rdoLeft)
        rdoLeft = new QRadioButton(QStringLiteral("Left"));
    return rdoLeft;
}

QRadioButton *ResultsPanel::getRdoRight()
{
    if (!rdoRight)
        rdoRight = new QRadioButton(QStringLiteral("Right"));
    return rdoRight;
}

QRadioButton *ResultsPanel::getRdoBoth()
{
    if (!rdoBoth)
        rdoBoth = new QRadioButton(QStringLiteral("Both"));
    return rdoBoth;
}

QCheckBox *ResultsPanel::getChkFilterResponses()
{
    if (!chkFilterResponses) {
        chkFilterResponses = new QCheckBox(QStringLiteral("Filter responses"));
        chkFilterResponses->setToolTip(QStringLiteral("Also plot each ticked filter's own response"));
        connect(chkFilterResponses, &QCheckBox::toggled, this, &ResultsPanel::showResults);
    }
    return chkFilterResponses;
}

QPushButton *ResultsPanel::getBtnExport()
{
    if (!btnExport) {
        btnExport = new QPushButton(QStringLiteral("Export\u2026"));
        btnExport->setEnabled(false);
        connect(btnExport, &QPushButton::clicked, this, &ResultsPanel::exportClicked);
    }
    return btnExport;
}

QLabel *ResultsPanel::getLblFilters()
{
    if (!lblFilters)
        lblFilters = new QLabel(QStringLiteral("Filters:"));
    return lblFilters;
}

QWidget *ResultsPanel::getPnlFilters()
{
    if (!pnlFilters) {
        pnlFilters = new QWidget;
        filterLayout = new QGridLayout(pnlFilters);
        filterLayout->setContentsMargins(0, 0, 0, 0);
        lblNoFilters = new QLabel(QStringLiteral("none for this rate yet"));
        lblNoFilters->setEnabled(false);
        filterLayout->addWidget(lblNoFilters, 0, 0, 1, filtersPerLine);
        filterLayout->setColumnStretch(filtersPerLine, 1);
    }
    return pnlFilters;
}

FrequencyResponsePlot *ResultsPanel::getPltFrequency()
{
    if (!pltFrequency) {
        pltFrequency = new FrequencyResponsePlot;
        pltFrequency->useCompactLayout();
        new PlotZoom(*pltFrequency);
    }
    return pltFrequency;
}

CurveLegend *ResultsPanel::getLstFrequencyLegend()
{
    if (!lstFrequencyLegend)
        lstFrequencyLegend = new CurveLegend(*getPltFrequency());
    return lstFrequencyLegend;
}

CurveLegend *ResultsPanel::getLstImpulseLegend()
{
    if (!lstImpulseLegend)
        lstImpulseLegend = new CurveLegend(*getPltImpulse());
    return lstImpulseLegend;
}

ImpulsePlot *ResultsPanel::getPltImpulse()
{
    if (!pltImpulse) {
        pltImpulse = new ImpulsePlot;
        pltImpulse->useCompactLayout();
        pltImpulse->setTimeRange(-ResultsComputation::impulseBeforeMs, ResultsComputation::impulseAfterMs);
        new PlotZoom(*pltImpulse);
    }
    return pltImpulse;
}

QLabel *ResultsPanel::getLblFigures()
{
    if (!lblFigures) {
        lblFigures = new QLabel;
        lblFigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lblFigures->setToolTip(QStringLiteral("Deviation from the target over 30 Hz to 16 kHz, about its mean: "
                                              "standard deviation and maximum"));
    }
    return lblFigures;
}

QLabel *ResultsPanel::getLblExplanation()
{
    if (!lblExplanation) {
        lblExplanation = new QLabel(QStringLiteral("\u00B1x dB: standard deviation from the target, 30 Hz\u201316 kHz, "
                                                   "level removed; max: largest such deviation"));
        lblExplanation->setWordWrap(true);
        // Wraps, so it never widens the tab.
        lblExplanation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return lblExplanation;
}

QCheckBox *ResultsPanel::getChkLevelMatch()
{
    if (!chkLevelMatch) {
        chkLevelMatch = new QCheckBox(QStringLiteral("Level-match to target"));
        chkLevelMatch->setChecked(true);
        chkLevelMatch->setToolTip(QStringLiteral("Move each predicted curve by its mean deviation over 30 Hz to "
                                                 "16 kHz, so its shape is compared with the target's as the "
                                                 "figures compare them; the legend shows by how much"));
        connect(chkLevelMatch, &QCheckBox::toggled, this, &ResultsPanel::showResults);
    }
    return chkLevelMatch;
}

QLabel *ResultsPanel::getLblSmoothing()
{
    if (!lblSmoothing)
        lblSmoothing = new QLabel(QStringLiteral("Smoothing:"));
    return lblSmoothing;
}

QComboBox *ResultsPanel::getCboSmoothing()
{
    if (!cboSmoothing) {
        cboSmoothing = new QComboBox;
        for (const int fraction : ResponseAnalysis::smoothingChoices)
            cboSmoothing->addItem(QStringLiteral("1/%1 octave").arg(fraction), fraction);
        cboSmoothing->setCurrentIndex(cboSmoothing->findData(ResponseAnalysis::defaultSmoothing));
        cboSmoothing->setToolTip(QStringLiteral("The smoothing of the curves, the figures and the exported CSV"));
        connect(cboSmoothing, &QComboBox::currentIndexChanged, this, [this] { startComputation(); });
    }
    return cboSmoothing;
}

int ResultsPanel::smoothing() const
{
    return cboSmoothing ? cboSmoothing->currentData().toInt() : ResponseAnalysis::defaultSmoothing;
}

QLabel *ResultsPanel::getLblFaults()
{
    if (!lblFaults) {
        lblFaults = new QLabel;
        lblFaults->setStyleSheet(QStringLiteral("color: #b00000"));
        lblFaults->setWordWrap(true);
    }
    return lblFaults;
}

QLabel *ResultsPanel::getLblStatus()
{
    // Wraps, so a long export path or failure never widens the window.
    if (!lblStatus)
        lblStatus = TabPlumbing::newStatusLabel(this);
    return lblStatus;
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

ResultsPanel::ChannelChoice ResultsPanel::channelChoice() const
{
    if (rdoLeft->isChecked())
        return ChannelChoice::left;
    if (rdoRight->isChecked())
        return ChannelChoice::right;
    return ChannelChoice::both;
}

QString ResultsPanel::root() const
{
    return options.getRoomCorrectionRootPath().value_or(QString());
}

void ResultsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void ResultsPanel::refresh()
{
    // A recording or a run since the last look: its rate is the one to see.
    if (const auto last = options.getSweepSettings().lastRate; last != seenLastRate) {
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

void ResultsPanel::watchFolders()
{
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
    const int pending = pendingRate ? static_cast<int>(rates.indexOf(*pendingRate)) : -1;
    if (offered == rates && pending < 0)
        return;
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(rates);
    // The rate just recorded or run; else the user's rate while it is still
    // there; else the highest, the usual choice for a new recording.
    const int keep = pending >= 0 ? pending : static_cast<int>(rates.indexOf(current));
    if (pending >= 0)
        pendingRate.reset();
    box->setCurrentIndex(keep >= 0 ? keep : static_cast<int>(rates.size()) - 1);
}

void ResultsPanel::rateChanged()
{
    startComputation();
}

void ResultsPanel::updateFilterBoxes(const QStringList &names)
{
    if (filterNames() == names)
        return;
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
        const int index = static_cast<int>(filterBoxes.size());
        filterLayout->addWidget(box, index / filtersPerLine, index % filtersPerLine);
        filterBoxes.append(box);
    }
    lblNoFilters->setVisible(filterBoxes.isEmpty());
}

void ResultsPanel::startComputation()
{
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
    updateFilterBoxes(inputs->filters);
    FrequencyAmplitudePoints target = options.copyPoints().value_or(FrequencyAmplitudePoints());
    for (const auto &point : target.getPoints())
        inputs->target.emplace_back(point->getFrequency(), point->getAmplitude());
    auto stamp = [&](const QString &toolPath) {
        const QFileInfo info(ToolFolder::fileSystemPath(toolPath));
        // SoX and the recorder may write over a file in place, which its folder does not report.
        if (info.isFile() && !watcher->files().contains(info.filePath()))
            watcher->addPath(info.filePath());
        inputs->stamps << toolPath + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                              QString::number(info.lastModified().toMSecsSinceEpoch());
    };
    if (!rate.isEmpty()) {
        for (const ToolFolder::Speaker speaker : ToolFolder::speakers)
            stamp(ToolFolder::impulseFile(inputs->root, speaker, rate));
        for (const QString &name : std::as_const(inputs->filters))
            stamp(ToolFolder::stereoFilterFile(inputs->root, rate, name));
    }
    if (shownInputs && *shownInputs == *inputs) {
        showResults();
        return;
    }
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
    ResultsComputation::Request request{inputs->root, rate, inputs->filters, std::move(target), inputs->smoothing};
    worker = std::make_unique<WorkerThread>();
    worker->start([this, request = std::move(request), inputs] {
        auto results = std::make_shared<ResultsComputation::Results>(ResultsComputation::compute(request));
        bridge.post([this, results, inputs] { computationDone(results, inputs); });
    });
}

void ResultsPanel::computationDone(std::shared_ptr<ResultsComputation::Results> results, std::shared_ptr<Inputs> inputs)
{
    worker->wait();
    worker.reset();
    shown = std::move(results);
    shownInputs = std::move(inputs);
    const auto warning = TabPlumbing::showRecordings(lblRecordings, shownInputs->root, shownInputs->rate);
    setStatus(warning.value_or(QString()));
    setFaults(shown->faults.join(QLatin1Char('\n')));
    showResults();
    if (refreshPending) {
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
    QVector<PlotCurve> frequencyCurves;
    QVector<PlotCurve> impulseCurves;
    QStringList figures;
    const bool computed = shown && shownInputs && shownInputs->rate == getCboSamplingRate()->currentText();
    if (computed) {
        const ChannelChoice choice = channelChoice();
        const bool both = choice == ChannelChoice::both;
        for (std::size_t c = 0; c < 2; ++c) {
            if (!both && (c == 0) != (choice == ChannelChoice::left))
                continue;
            const QString channel = c == 0 ? QStringLiteral("Left") : QStringLiteral("Right");
            const auto side = c == 0 ? ResultsColours::Side::left : ResultsColours::Side::right;
            const ResultsComputation::Channel &measured = shown->channels[c];
            if (measured.ok) {
                frequencyCurves.append({channel + QStringLiteral(" measured"), ResultsColours::measured(side),
                                        curvePoints(measured.measured), Qt::SolidLine, true});
                impulseCurves.append({channel + QStringLiteral(" measured"), ResultsColours::measured(side),
                                      measured.impulse, Qt::SolidLine, true});
                figures << figure(QStringLiteral("measured"), channel.toLower(), measured.deviation);
            }
            appendFilterCurves(c, !both || c == 0 || !shown->channels[0].ok, frequencyCurves, impulseCurves, figures);
        }
        frequencyCurves.append(
            {QStringLiteral("Target"), ResultsColours::target(), curvePoints(shown->target), Qt::DashDotLine, true});
    }
    getPltFrequency()->setCurves(frequencyCurves);
    getPltImpulse()->setCurves(impulseCurves);
    getLblFigures()->setText(figures.join(QLatin1Char('\n')));
    // As wide as the longest line, with room for the scroll bar should the lines outgrow the height.
    if (scrFigures)
        scrFigures->setMinimumWidth(getLblFigures()->sizeHint().width() +
                                    scrFigures->verticalScrollBar()->sizeHint().width());
    getBtnExport()->setEnabled(computed && !worker);
}

void ResultsPanel::appendFilterCurves(std::size_t c, bool withTargets, QVector<PlotCurve> &frequencyCurves,
                                      QVector<PlotCurve> &impulseCurves, QStringList &figures)
{
    const QString channel = c == 0 ? QStringLiteral("Left") : QStringLiteral("Right");
    const auto side = c == 0 ? ResultsColours::Side::left : ResultsColours::Side::right;
    const QStringList ticked = tickedFilters();
    const bool levelMatched = getChkLevelMatch()->isChecked();
    int customIndex = 0;
    for (const ResultsComputation::Filter &filter : shown->filters) {
        const QColor colour =
            ResultsColours::filter(side, filter.name, filter.name.startsWith("CUSTOM") ? customIndex++ : 0);
        if (!ticked.contains(filter.name) || !filter.ok)
            continue;
        const ResultsComputation::FilterChannel &result = filter.channels[c];
        const QString name = channel + QLatin1Char(' ') + filter.name;
        if (result.silent) {
            figures << QStringLiteral("%1, %2: silent").arg(filter.name.toLower(), channel.toLower());
            continue;
        }
        // A filter made for another target is judged against that one, and says so.
        const QString made = filter.targetDiffers ? QStringLiteral(" (made for another target)") : QString();
        if (result.ok) {
            // Level-matched, the prediction lies on its target as the
            // deviation figure compares them: its mean over the band removed.
            const double offset = levelMatched ? -result.deviation.mean : 0.0;
            frequencyCurves.append({name, colour, curvePoints(result.corrected, offset), Qt::DashLine, true,
                                    (levelMatched ? offsetNote(offset) : QString()) + made});
            impulseCurves.append({name, colour, result.impulse, Qt::SolidLine, true});
            figures << figure(filter.name.toLower() + made, channel.toLower(), result.deviation);
        }
        if (filter.targetDiffers && withTargets)
            frequencyCurves.append(
                {filter.name + QStringLiteral(" target"), colour, curvePoints(filter.target), Qt::DashDotLine, true});
        if (getChkFilterResponses()->isChecked())
            frequencyCurves.append(
                {name + QStringLiteral(" filter"), colour.lighter(130), curvePoints(result.filter), Qt::DotLine, true});
    }
}

QString ResultsPanel::csvText() const
{
    if (!shown)
        return {};
    return ResultsCsv::text(*shown, tickedFilters());
}

void ResultsPanel::exportClicked()
{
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
    fcExport->open();
}

void ResultsPanel::exportTo(const QString &path)
{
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
