/*
 * Finds the sound devices, takes the choice of devices, channels and rate, and from it runs a
 * level check, a sweep recording or a measurement through a filter; it also imports impulse
 * responses. Device discovery, recording and level check exclude one another through isBusy(), and
 * each reports back through a finished signal. A recording goes from startRecording() to
 * recordingFinished(), which fills the peak labels, check texts and plots. The device lists and
 * the stored SoundInterfaces share their row order, so a selected row is also an index into the
 * devices.
 */
#include "RecordSweepPanel.h"

#include "FilterVerification.h"
#include "ImpulseImportDialog.h"
#include "ImpulsePlot.h"
#include "LevelMeter.h"
#include "RecordingDialog.h"
#include "TabPlumbing.h"
#include "analysis/ImpulseImport.h"
#include "analysis/RecordingCheck.h"
#include "measurement/RecorderProgram.h"
#include "measurement/RecordingPair.h"
#include "measurement/SoundInterfaceParser.h"
#include "measurement/SweepResults.h"
#include "measurement/SweepScript.h"
#include "settings/Options.h"
#include "tools/Diagnostics.h"
#include "tools/ScriptRunner.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLegend>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

namespace {

// These texts carry no value yet; they come back when a recording is started and when an import
// replaces a speaker's file.
const QString leftPeakReset = QStringLiteral("Left channel peak:");
const QString rightPeakReset = QStringLiteral("Right channel peak:");

// An empty panel that only asks for room, to keep the controls off the tab's
// edges when the window is large.
class SpacePanel : public QWidget {
public:
    explicit SpacePanel(QSize preferred) : preferred(preferred) {}
    QSize sizeHint() const override { return preferred; }

private:
    QSize preferred;
};

void showResult(QLabel *label, const SweepResults::ChannelResult &result)
{
    // The palette is copied, changed in one role and set back, which leaves the label's other
    // colours as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LevelMeter::colourOf(result.colour));
    label->setPalette(palette);
    label->setText(result.text);
}

QListView *newDeviceList()
{
    auto *list = new QListView;
    // The list owns its model. discoveryFinished() casts it back to QStringListModel to replace
    // the names, so the type must stay the same.
    list->setModel(new QStringListModel(list));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list scrolls; the height it would like goes to the recording's check.
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // With the Ignored policy the list's own size hint has no say, so this minimum of three text
    // lines keeps it usable in a low window.
    list->setMinimumHeight(list->fontMetrics().height() * 3);
    return list;
}

QStringList namesOf(const SoundInterfaces &devices)
{
    // One name for each device in the same order: row 2 of a list has to mean element 2 of the
    // devices it was made from.
    QStringList names;
    for (const auto &device : devices)
        names.append(device->getName());
    return names;
}

} // namespace

RecordSweepPanel::RecordSweepPanel(Options &options, QWidget *parent)
    : QWidget(parent), options(options), recording(std::make_shared<RecordingCheck>())
{
    // The widgets have to exist before the button states are set and before the signals are
    // connected to the meter.
    initialize();
    enableToolButtons();
    connect(&discovery, &DeviceDiscovery::finished, this, &RecordSweepPanel::discoveryFinished);
    connect(&recording, &SweepRecording::finished, this, &RecordSweepPanel::recordingFinished);
    connect(&levelCheck, &LevelCheckRun::finished, this, &RecordSweepPanel::levelCheckFinished);
    connect(&levelCheck, &LevelCheckRun::level, getLevelMeter(), &LevelMeter::showLevel);
    connect(&recording, &SweepRecording::progress, this, [this](ToolFolder::Speaker speaker, int percent) {
        if (recordingDialog)
            recordingDialog->setProgress(speaker, percent);
    });
}

void RecordSweepPanel::initialize()
{
    // Three columns: device lists on the left, channels in the middle, rate, buttons and results
    // on the right. The playback list spans rows 3 to 5 and the recording list rows 7 and 8,
    // beside the controls of the other columns. Moving a control to another row therefore also
    // means looking at these spans and at the row stretches at the end.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const QMargins margin(5, 5, 5, 5);
    const Qt::Alignment topLeft = Qt::AlignTop | Qt::AlignLeft;
    const Qt::Alignment bottomLeft = Qt::AlignBottom | Qt::AlignLeft;
    const Qt::Alignment left = Qt::AlignVCenter | Qt::AlignLeft;
    TabPlumbing::place(grid, getPnlTopSpace(), {.row = 0, .columnSpan = 3});
    TabPlumbing::place(grid, getBtnInterfaces(), {.row = 1, .margins = margin, .anchor = topLeft});
    TabPlumbing::place(grid, getLblPlaybackInterfaces(), {.row = 2, .margins = margin, .anchor = bottomLeft});
    TabPlumbing::place(grid, getLstInterfaces(), {.row = 3, .rowSpan = 3});
    TabPlumbing::place(grid, getLblLeftOutputChannel(),
                       {.row = 2, .column = 1, .margins = margin, .anchor = bottomLeft});
    TabPlumbing::place(grid, getCboLeftOutputChannel(), {.row = 3, .column = 1, .margins = margin, .anchor = topLeft});
    TabPlumbing::place(grid, getLblRightOutputChannel(),
                       {.row = 4, .column = 1, .margins = margin, .anchor = bottomLeft});
    TabPlumbing::place(grid, getCboRightOutputChannel(), {.row = 5, .column = 1, .margins = margin, .anchor = topLeft});
    TabPlumbing::place(grid, getLblInputChannel(), {.row = 6, .column = 1, .margins = margin, .anchor = bottomLeft});
    TabPlumbing::place(grid, getCboInputChannel(), {.row = 7, .column = 1, .margins = margin, .anchor = topLeft});
    TabPlumbing::place(grid, getLblSamplingRate(), {.row = 2, .column = 2, .margins = margin, .anchor = bottomLeft});
    TabPlumbing::place(grid, getCboSamplingRate(), {.row = 3, .column = 2, .margins = margin, .anchor = topLeft});
    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(getBtnRecord());
    buttonRow->addWidget(getBtnCheckLevels());
    buttonRow->addWidget(getBtnImport());
    // The stretch takes the spare width, so the three buttons keep together on the left.
    buttonRow->addStretch(1);
    TabPlumbing::place(grid, buttons, {.row = 4, .column = 2, .margins = margin, .anchor = topLeft});
    auto *timing = new QWidget;
    auto *timingColumn = new QVBoxLayout(timing);
    timingColumn->setContentsMargins(0, 0, 0, 0);
    timingColumn->addWidget(getChkTimingReference());
    timingColumn->addWidget(getFilterVerification());
    TabPlumbing::place(grid, timing, {.row = 5, .column = 2, .margins = margin, .anchor = topLeft});
    TabPlumbing::place(grid, getLblRecordingInterfaces(), {.row = 6, .anchor = left});
    TabPlumbing::place(grid, getLstRecordingInterfaces(), {.row = 7, .rowSpan = 2});
    TabPlumbing::place(grid, getLblLeftChannelPeak(), {.row = 6, .column = 2, .anchor = left});
    TabPlumbing::place(grid, getLblRightChannelPeak(), {.row = 7, .column = 2, .anchor = left});
    // The level meter sits below the peak labels, the check of the last
    // recording across the whole tab below the lists, where its plots have
    // room, and the status line under it.
    TabPlumbing::place(grid, getLevelMeter(), {.row = 8, .column = 2, .margins = QMargins(0, 5, 5, 5)});
    // The speakers side by side, each figure above its plot; the whole check
    // scrolls rather than growing the window when its lines wrap.
    auto *check = new QWidget;
    auto *checkGrid = new QGridLayout(check);
    checkGrid->setContentsMargins(5, 5, 5, 5);
    checkGrid->addWidget(getLblLeftCheck(), 0, 0, Qt::AlignTop);
    checkGrid->addWidget(getLblRightCheck(), 0, 1, Qt::AlignTop);
    checkGrid->addWidget(getPltLeftImpulse(), 1, 0);
    checkGrid->addWidget(getPltRightImpulse(), 1, 1);
    checkGrid->addWidget(getLblArrivalDifference(), 2, 0, 1, 2);
    // The empty row 3 is the only one with a stretch: it takes the spare height, and the figures
    // and plots stay together at the top.
    checkGrid->setRowStretch(3, 1);
    auto *checkScroll = new QScrollArea;
    checkScroll->setWidget(check);
    // The content follows the width of the scroll area, so its labels wrap there; with the
    // horizontal bar switched off there would be no other way to reach long lines.
    checkScroll->setWidgetResizable(true);
    checkScroll->setFrameShape(QFrame::NoFrame);
    checkScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content paints a background, so the tab's own shows through.
    // QScrollArea::setWidget() turns the filling on for its widget, so it must be turned off after
    // that call.
    checkScroll->viewport()->setAutoFillBackground(false);
    check->setAutoFillBackground(false);
    TabPlumbing::place(grid, checkScroll, {.row = 9, .columnSpan = 3});
    // Filling the row, so a long failure wraps across the whole tab.
    TabPlumbing::place(grid, getLblStatus(), {.row = 10, .columnSpan = 3, .margins = margin});
    TabPlumbing::place(grid, getPnlBottomSpace(), {.row = 11, .columnSpan = 3});
    // The check of a recording takes most of the spare height, the lists
    // the rest; the three columns share the width evenly.
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    // Row 5 is the last one of the playback list's span and row 9 holds the check, so the height
    // beyond what the rows need goes to them at about 1 to 4.
    grid->setRowStretch(5, 1);
    grid->setRowStretch(9, 4);
    resize(800, 600);
}

QWidget *RecordSweepPanel::getPnlTopSpace()
{
    return TabPlumbing::lazy(pnlTopSpace, [] { return new SpacePanel(QSize(800, 25)); });
}

QWidget *RecordSweepPanel::getPnlBottomSpace()
{
    return TabPlumbing::lazy(pnlBottomSpace, [] { return new SpacePanel(QSize(800, 100)); });
}

QPushButton *RecordSweepPanel::getBtnInterfaces()
{
    return TabPlumbing::lazy(btnInterfaces, [this] {
        auto *made = new QPushButton(QStringLiteral("Get Sound Interfaces"));
        connect(made, &QPushButton::clicked, this, &RecordSweepPanel::getSoundInterfaces);
        return made;
    });
}

QPushButton *RecordSweepPanel::getBtnRecord()
{
    return TabPlumbing::lazy(btnRecord, [this] {
        auto *made = new QPushButton(QStringLiteral("Record Sweep"));
        connect(made, &QPushButton::clicked, this, &RecordSweepPanel::launchRecordSweepScript);
        return made;
    });
}

// The tool folder is read from the options on each evaluation, so a folder chosen while the tab
// was hidden takes effect when the tab is shown again.
void RecordSweepPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    enableDisableRecordButton();
}

FilterVerification *RecordSweepPanel::getFilterVerification()
{
    return TabPlumbing::lazy(filterVerification, [this] {
        auto *made = new FilterVerification;
        // The signal hands over the filter to measure through; the button for a plain recording
        // takes the same way with an empty name.
        connect(made, &FilterVerification::measureRequested, this, &RecordSweepPanel::launchVerification);
        return made;
    });
}

QPushButton *RecordSweepPanel::getBtnImport()
{
    return TabPlumbing::lazy(btnImport, [this] {
        auto *made = new QPushButton(QStringLiteral("Import Impulse Response…"));
        made->setToolTip(QStringLiteral("Takes in an impulse response measured with other software, as a WAV or "
                                        "raw 32-bit float file, in place of a recording"));
        connect(made, &QPushButton::clicked, this, &RecordSweepPanel::importImpulseResponse);
        return made;
    });
}

QPushButton *RecordSweepPanel::getBtnCheckLevels()
{
    return TabPlumbing::lazy(btnCheckLevels, [this] {
        auto *made = new QPushButton(QStringLiteral("Check Levels"));
        made->setToolTip(QStringLiteral("Plays noise at the sweep's level on the left, then the right speaker, and "
                                        "shows what the microphone hears, so the gain can be set first"));
        connect(made, &QPushButton::clicked, this, &RecordSweepPanel::checkLevels);
        return made;
    });
}

LevelMeter *RecordSweepPanel::getLevelMeter()
{
    return TabPlumbing::lazy(levelMeter, [] { return new LevelMeter; });
}

namespace {

ImpulsePlot *newImpulsePlot()
{
    auto *made = new ImpulsePlot;
    made->setScale(ImpulsePlot::Scale::decibel);
    made->setTimeRange(-5.0, 50.0);
    // One curve each, in a corner of the tab: its label above says whose it
    // is, so the room goes to the curve.
    made->chart()->legend()->hide();
    made->chart()->setMargins(QMargins(2, 2, 2, 2));
    // setScale() and the plot's own set-up write longer titles, so the short ones have to come
    // after them.
    made->valueAxis()->setTitleText(QStringLiteral("dB"));
    made->timeAxis()->setTitleText(QStringLiteral("ms from the peak"));
    made->setMinimumHeight(150);
    // Hidden until showImpulse() has points to draw, so no empty plot takes up room before the
    // first recording.
    made->setVisible(false);
    return made;
}

} // namespace

ImpulsePlot *RecordSweepPanel::getPltLeftImpulse()
{
    return TabPlumbing::lazy(pltLeftImpulse, [] { return newImpulsePlot(); });
}

ImpulsePlot *RecordSweepPanel::getPltRightImpulse()
{
    return TabPlumbing::lazy(pltRightImpulse, [] { return newImpulsePlot(); });
}

QLabel *RecordSweepPanel::getLblPlaybackInterfaces()
{
    return TabPlumbing::lazy(lblPlaybackInterfaces, [] { return new QLabel(QStringLiteral("Playback Interfaces")); });
}

QLabel *RecordSweepPanel::getLblInputChannel()
{
    return TabPlumbing::lazy(lblInputChannel, [] { return new QLabel(QStringLiteral("Input Channel")); });
}

QLabel *RecordSweepPanel::getLblLeftOutputChannel()
{
    return TabPlumbing::lazy(lblLeftOutputChannel, [] { return new QLabel(QStringLiteral("Left Output Channel")); });
}

QLabel *RecordSweepPanel::getLblRightOutputChannel()
{
    return TabPlumbing::lazy(lblRightOutputChannel, [] { return new QLabel(QStringLiteral("Right Output Channel")); });
}

QLabel *RecordSweepPanel::getLblSamplingRate()
{
    return TabPlumbing::lazy(lblSamplingRate, [] { return new QLabel(QStringLiteral("Sampling Rate")); });
}

QLabel *RecordSweepPanel::getLblRecordingInterfaces()
{
    return TabPlumbing::lazy(lblRecordingInterfaces, [] { return new QLabel(QStringLiteral("Recording Interfaces")); });
}

QLabel *RecordSweepPanel::getLblLeftChannelPeak()
{
    return TabPlumbing::lazy(lblLeftChannelPeak, [] { return new QLabel(leftPeakReset); });
}

QLabel *RecordSweepPanel::getLblRightChannelPeak()
{
    return TabPlumbing::lazy(lblRightChannelPeak, [] { return new QLabel(rightPeakReset); });
}

QLabel *RecordSweepPanel::getLblLeftCheck()
{
    return TabPlumbing::lazy(lblLeftCheck, [] {
        auto *made = new QLabel;
        made->setWordWrap(true);
        return made;
    });
}

QLabel *RecordSweepPanel::getLblRightCheck()
{
    return TabPlumbing::lazy(lblRightCheck, [] {
        auto *made = new QLabel;
        made->setWordWrap(true);
        return made;
    });
}

QLabel *RecordSweepPanel::getLblArrivalDifference()
{
    return TabPlumbing::lazy(lblArrivalDifference, [] {
        auto *made = new QLabel;
        made->setWordWrap(true);
        return made;
    });
}

QLabel *RecordSweepPanel::getLblStatus()
{
    return TabPlumbing::lazy(lblStatus, [this] {
        QLabel *made = TabPlumbing::newStatusLabel(this);
        // A failure's words can be copied into a question to someone who knows.
        made->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return made;
    });
}

void RecordSweepPanel::setStatus(const QString &text)
{
    TabPlumbing::showStatus(getLblStatus(), text);
}

// True while any of the three background runs is going. Each start function asks this first, and
// so does the import, which has no run of its own.
bool RecordSweepPanel::isBusy() const
{
    return discovery.isRunning() || recording.isRunning() || levelCheck.isRunning();
}

// To be called after each start and each finish, since nothing else sets the device and import
// buttons. The record, level check and filter controls follow through enableDisableRecordButton(),
// which also depends on the selections.
void RecordSweepPanel::enableToolButtons()
{
    getBtnInterfaces()->setEnabled(!isBusy());
    getBtnImport()->setEnabled(!isBusy());
    enableDisableRecordButton();
}

QListView *RecordSweepPanel::getLstInterfaces()
{
    return TabPlumbing::lazy(lstInterfaces, [this] {
        auto *made = newDeviceList();
        // The connection is to the selection model that came with the list's model. Giving the
        // view another model would replace that selection model and silently end the connection,
        // so later device lists only change the strings.
        connect(made->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &RecordSweepPanel::playbackSelectionChanged);
        return made;
    });
}

QListView *RecordSweepPanel::getLstRecordingInterfaces()
{
    return TabPlumbing::lazy(lstRecordingInterfaces, [this] {
        auto *made = newDeviceList();
        connect(made->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &RecordSweepPanel::recordingSelectionChanged);
        return made;
    });
}

// Each box change only re-evaluates the record button, so one notification
// per change of selection is as good as the pair a drop-down list gives.
QComboBox *RecordSweepPanel::getCboLeftOutputChannel()
{
    return TabPlumbing::lazy(cboLeftOutputChannel, [this] {
        auto *made = new QComboBox;
        connect(made, &QComboBox::currentIndexChanged, this, &RecordSweepPanel::enableDisableRecordButton);
        return made;
    });
}

QComboBox *RecordSweepPanel::getCboRightOutputChannel()
{
    return TabPlumbing::lazy(cboRightOutputChannel, [this] {
        auto *made = new QComboBox;
        connect(made, &QComboBox::currentIndexChanged, this, &RecordSweepPanel::enableDisableRecordButton);
        return made;
    });
}

QComboBox *RecordSweepPanel::getCboInputChannel()
{
    // The one box without a connection to the record button: fillChannels() changes it from the
    // recording selection handler, which evaluates the button afterwards, and any channel chosen
    // by hand is as good as another for that.
    return TabPlumbing::lazy(cboInputChannel, [] { return new QComboBox; });
}

QComboBox *RecordSweepPanel::getCboSamplingRate()
{
    return TabPlumbing::lazy(cboSamplingRate, [this] {
        auto *made = new QComboBox;
        connect(made, &QComboBox::currentIndexChanged, this, &RecordSweepPanel::enableDisableRecordButton);
        return made;
    });
}

QCheckBox *RecordSweepPanel::getChkTimingReference()
{
    return TabPlumbing::lazy(chkTimingReference, [this] {
        auto *made = new QCheckBox(QStringLiteral("Use the left speaker as timing reference"));
        // Set before the connection is made, so showing the stored option does not write it back.
        made->setChecked(options.isUseLeftSpeakerAsTimingReference());
        connect(made, &QCheckBox::toggled, this,
                [this](bool checked) { options.setUseLeftSpeakerAsTimingReference(checked); });
        return made;
    });
}

void RecordSweepPanel::getSoundInterfaces()
{
    if (isBusy())
        return;
    setStatus(QStringLiteral("Listing the sound devices"));
    discovery.start(options);
    // Called after start(), so isBusy() already counts the new run and the buttons go grey.
    enableToolButtons();
}

// Takes over the devices, refills both lists, reports the count or the problem, and then tries to
// select what was chosen last time. The devices are stored first because the selection handlers
// look them up by row. Clearing the selection makes those handlers run with no row selected, which
// leaves the channel and rate boxes as they are.
void RecordSweepPanel::discoveryFinished(const DeviceDiscovery::Result &result)
{
    playbackInterfaces = result.playback;
    recordingInterfaces = result.recording;
    const std::pair<QListView *, const SoundInterfaces *> lists[] = {
        {getLstInterfaces(), &playbackInterfaces},
        {getLstRecordingInterfaces(), &recordingInterfaces},
    };
    for (const auto &[list, devices] : lists) {
        // Resetting the model drops the selection without a word, so it is
        // cleared first for the selection handler to hear of it.
        list->selectionModel()->clearSelection();
        list->selectionModel()->clearCurrentIndex();
        static_cast<QStringListModel *>(list->model())->setStringList(namesOf(*devices));
    }
    // Channels and rates of a device that is no longer there would look
    // like a choice that can still be recorded.
    if (playbackInterfaces.isEmpty() && recordingInterfaces.isEmpty()) {
        for (QComboBox *box :
             {getCboLeftOutputChannel(), getCboRightOutputChannel(), getCboInputChannel(), getCboSamplingRate()})
            box->clear();
    }
    if (result.problem.isEmpty())
        setStatus(QStringLiteral("%1 playback and %2 recording devices found")
                      .arg(playbackInterfaces.size())
                      .arg(recordingInterfaces.size()));
    else
        setStatus(result.problem);
    // Comes after the lists have their new names, since the saved devices are looked up by name
    // and selected by row.
    restoreChoice();
    enableToolButtons();
}

void RecordSweepPanel::restoreChoice()
{
    // Device numbers change as devices come and go; their names are what the user chose.
    const auto saved = options.getSweepSettings().choice;
    if (!saved)
        return;
    // indexOf() gives -1 for a device that is gone and the first row when two devices share a
    // name. Unless both devices are found nothing is selected, so the user never gets half of an
    // old choice.
    const int playback = static_cast<int>(namesOf(playbackInterfaces).indexOf(saved->playbackDevice));
    const int recording = static_cast<int>(namesOf(recordingInterfaces).indexOf(saved->recordingDevice));
    if (playback < 0 || recording < 0)
        return;
    // Selecting a row runs the selection handlers at once, and they refill the channel and rate
    // boxes. The saved channels and rate can therefore only be set after both devices; set
    // earlier, they would be overwritten.
    for (const auto &[list, row] :
         {std::pair{getLstInterfaces(), playback}, {getLstRecordingInterfaces(), recording}}) {
        const QModelIndex index = list->model()->index(row, 0);
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    const std::pair<QComboBox *, int> channels[] = {{getCboLeftOutputChannel(), saved->leftChannel},
                                                    {getCboRightOutputChannel(), saved->rightChannel},
                                                    {getCboInputChannel(), saved->inputChannel}};
    // Saved channels are box indexes counted from 0. If index 5 was saved and the device now has
    // two channels, 5 < 2 fails and the box keeps the channel it was given when it was filled.
    for (const auto &[box, channel] : channels) {
        if (channel < box->count())
            box->setCurrentIndex(channel);
    }
    // The box holds only rates left over for this pair of devices, so a saved rate may be missing;
    // then the first one stays selected.
    if (const int rate = getCboSamplingRate()->findText(saved->rate); rate >= 0)
        getCboSamplingRate()->setCurrentIndex(rate);
}

// The topmost selected row, or -1 when nothing is selected. The callers test for -1 before they
// use the row as an index into the devices.
int RecordSweepPanel::selectedRow(QListView *list)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.first().row();
    for (const QModelIndex &index : rows)
        first = std::min(first, index.row());
    return first;
}

void RecordSweepPanel::playbackSelectionChanged()
{
    const int row = selectedRow(getLstInterfaces());
    // The row is also checked against the devices, as list and devices are replaced one after the
    // other. Without a valid row the fields stay and only the buttons are evaluated.
    if (row >= 0 && row < playbackInterfaces.size())
        updatePlaybackFields(*playbackInterfaces.at(row));
    enableDisableRecordButton();
}

void RecordSweepPanel::recordingSelectionChanged()
{
    const int row = selectedRow(getLstRecordingInterfaces());
    if (row >= 0 && row < recordingInterfaces.size())
        updateRecordingFields(*recordingInterfaces.at(row));
    enableDisableRecordButton();
}

// The text counts from 1 and the index from 0: the entry \"3\" has index 2. currentChoice() and
// the saved choice use the index, so the two must not be mixed up.
void RecordSweepPanel::fillChannels(QComboBox *box, int channels)
{
    box->clear();
    // An empty box selects the first item added to it.
    for (int channel = 1; channel <= channels; ++channel)
        box->addItem(QString::number(channel), channel);
}

void RecordSweepPanel::updatePlaybackFields(const SoundInterface &device)
{
    fillChannels(getCboLeftOutputChannel(), device.getOutputChannels());
    fillChannels(getCboRightOutputChannel(), device.getOutputChannels());
    // Left goes to channel 1 and right to channel 2 where the device has at least two; with a
    // single channel both boxes stay on channel 1.
    if (getCboLeftOutputChannel()->count() > 1)
        getCboLeftOutputChannel()->setCurrentIndex(0);
    if (getCboRightOutputChannel()->count() > 1)
        getCboRightOutputChannel()->setCurrentIndex(1);
    getCboSamplingRate()->clear();
    // A device whose probe failed leaves the rate box empty. Its index is then -1, which keeps the
    // record button off.
    if (!device.isProbeStatusSuccessful())
        return;
    // These are the rates of this device alone; the next call narrows them down if a recording
    // device is selected too.
    getCboSamplingRate()->addItems(device.getSupportedSampleRates());
    updateCommonSampleRates();
}

// The counterpart for the recording side. It refills the rate box that both sides share, so the
// order in which the two devices are picked does not matter once both are selected.
void RecordSweepPanel::updateRecordingFields(const SoundInterface &device)
{
    fillChannels(getCboInputChannel(), device.getInputChannels());
    getCboSamplingRate()->clear();
    if (!device.isProbeStatusSuccessful())
        return;
    getCboSamplingRate()->addItems(device.getSupportedSampleRates());
    updateCommonSampleRates();
}

// Leaves the rates both devices can do, in the playback device's order. If playback offers 44100,
// 48000 and 96000 and the recording device handles only the first two, 44100 and 48000 remain.
// With just one device selected it returns early and that device's own rates stay.
void RecordSweepPanel::updateCommonSampleRates()
{
    const int playbackRow = selectedRow(getLstInterfaces());
    const int recordingRow = selectedRow(getLstRecordingInterfaces());
    if (playbackRow < 0 || playbackRow >= playbackInterfaces.size() || recordingRow < 0 ||
        recordingRow >= recordingInterfaces.size())
        return;
    const SoundInterface &playback = *playbackInterfaces.at(playbackRow);
    const SoundInterface &recording = *recordingInterfaces.at(recordingRow);
    getCboSamplingRate()->clear();
    for (const QString &rate : playback.getSupportedSampleRates()) {
        if (recording.handlesSampleRate(rate))
            getCboSamplingRate()->addItem(rate);
    }
}

void RecordSweepPanel::enableDisableRecordButton()
{
    // An empty combo box has index -1, so this also fails while a device has no channels or the
    // two have no rate in common.
    const bool allChosen =
        !isBusy() && selectedRow(getLstInterfaces()) >= 0 && selectedRow(getLstRecordingInterfaces()) >= 0 &&
        getCboLeftOutputChannel()->currentIndex() >= 0 && getCboRightOutputChannel()->currentIndex() >= 0 &&
        getCboInputChannel()->currentIndex() >= 0 && getCboSamplingRate()->currentIndex() >= 0;
    getBtnRecord()->setEnabled(allChosen);
    // Runs on each change of rate as well, since the rate is passed along; without a tool folder
    // the path is empty.
    getFilterVerification()->refresh(options.getRoomCorrectionRootPath().value_or(QString()),
                                     getCboSamplingRate()->currentText(), allChosen);
    // While the check runs, its button is the Stop.
    getBtnCheckLevels()->setText(levelCheck.isRunning() ? QStringLiteral("Stop") : QStringLiteral("Check Levels"));
    // allChosen is false during a level check because isBusy() is true then, so the running check
    // must be asked separately or it could not be stopped.
    getBtnCheckLevels()->setEnabled(levelCheck.isRunning() || allChosen);
}

// Gathers what the tab shows into the form the recorder takes. On refusal the result is empty and
// whyNot holds the reason, worded to follow the caller's \"Not recorded: \" or \"Levels not
// checked: \"; on success whyNot is left alone.
std::optional<SweepScript::Choice> RecordSweepPanel::currentChoice(QString &whyNot)
{
    const auto root = options.getRoomCorrectionRootPath();
    if (!root) {
        whyNot = QStringLiteral("no tool folder is chosen (Options, Set DRC Application Directory)");
        return std::nullopt;
    }
    const int playbackRow = selectedRow(getLstInterfaces());
    const int recordingRow = selectedRow(getLstRecordingInterfaces());
    if (playbackRow < 0 || playbackRow >= playbackInterfaces.size() || recordingRow < 0 ||
        recordingRow >= recordingInterfaces.size()) {
        whyNot = QStringLiteral("choose a playback and a recording device first");
        return std::nullopt;
    }
    SweepScript::Choice choice;
    choice.toolFolder = *root;
    choice.driverType = options.getDriverType();
    choice.rate = getCboSamplingRate()->currentText();
    choice.leftChannel = getCboLeftOutputChannel()->currentIndex();
    choice.rightChannel = getCboRightOutputChannel()->currentIndex();
    choice.inputChannel = getCboInputChannel()->currentIndex();
    // The device number is taken from the latest discovery at this moment. It is not what gets
    // saved, as numbers can change between listings.
    choice.playbackDevice = playbackInterfaces.at(playbackRow)->getDeviceNumber();
    choice.recordingDevice = recordingInterfaces.at(recordingRow)->getDeviceNumber();
    choice.leftTimingReference = options.isUseLeftSpeakerAsTimingReference();
    // The recorder would take a channel of -1 or an empty rate and play or
    // record something other than what the tab shows.
    if (choice.rate.isEmpty() || choice.leftChannel < 0 || choice.rightChannel < 0 || choice.inputChannel < 0) {
        whyNot = QStringLiteral("choose the channels and the rate first");
        return std::nullopt;
    }
    return choice;
}

void RecordSweepPanel::checkLevels()
{
    // Must come before the isBusy() test: a running check makes the tab busy, and the click on
    // Stop would be ignored.
    if (levelCheck.isRunning()) {
        levelCheck.cancel();
        return;
    }
    if (isBusy())
        return;
    QString whyNot;
    const auto choice = currentChoice(whyNot);
    if (!choice) {
        setStatus(QStringLiteral("Levels not checked: ") + whyNot);
        return;
    }
    // The meter is started before the check, so the first reading finds its countdown running and
    // its old readings gone.
    getLevelMeter()->checkStarted();
    setStatus(QStringLiteral("Checking the levels: noise on the left speaker, then the right; set the gain until "
                             "the peak shows green"));
    levelCheck.start(*choice);
    enableToolButtons();
}

void RecordSweepPanel::levelCheckFinished(const QString &problem)
{
    // Stops the countdown for a normal end and a problem alike; the readings taken so far stay on
    // show.
    getLevelMeter()->checkEnded();
    enableToolButtons();
    if (problem.isEmpty())
        setStatus(QStringLiteral("Level check ended"));
    else
        setStatus(QStringLiteral("Levels not checked: ") + problem);
}

// An empty filter name stands for a plain recording all the way to recordingFinished().
void RecordSweepPanel::launchRecordSweepScript()
{
    startRecording(QString());
}

void RecordSweepPanel::launchVerification(const QString &filterName)
{
    startRecording(filterName);
}

// Common start of a plain recording and of a measurement through a filter. It checks the choice,
// clears the old results, remembers what is being recorded, saves the choice for the next session
// and only then opens the dialog and starts the run.
void RecordSweepPanel::startRecording(const QString &filterName)
{
    if (isBusy())
        return;
    getLblLeftChannelPeak()->setText(leftPeakReset);
    getLblRightChannelPeak()->setText(rightPeakReset);

    QString whyNot;
    const auto chosen = currentChoice(whyNot);
    if (!chosen) {
        setStatus(QStringLiteral("Not recorded: ") + whyNot);
        return;
    }
    SweepScript::Choice choice = *chosen;
    choice.throughFilter = filterName;
    // Cleared only once the choice is accepted, so a refused start leaves the check of the last
    // recording in place.
    for (QLabel *label : {getLblLeftCheck(), getLblRightCheck(), getLblArrivalDifference()})
        label->clear();
    for (ImpulsePlot *plot : {getPltLeftImpulse(), getPltRightImpulse()})
        plot->setVisible(false);
    getLevelMeter()->clear();
    // Kept for recordingFinished(): the device lists and boxes stay usable during the run, so by
    // then they may show something else than what was recorded.
    recordingRate = choice.rate;
    recordingTimed = choice.leftTimingReference;
    recordingFilter = filterName;
    // Names are saved instead of device numbers, which restoreChoice() relies on. The selected
    // rows are valid here because currentChoice() has just checked them.
    options.setSweepChoice({playbackInterfaces.at(selectedRow(getLstInterfaces()))->getName(),
                            recordingInterfaces.at(selectedRow(getLstRecordingInterfaces()))->getName(),
                            choice.leftChannel, choice.rightChannel, choice.inputChannel, choice.rate});
    // Kept as a member because the status text is replaced at the end and the warning has to be
    // added again there.
    recordingWarning = SweepScript::choiceWarning(choice);
    setStatus((filterName.isEmpty() ? QStringLiteral("Recording both speakers at %1 Hz").arg(choice.rate)
                                    : QStringLiteral("Measuring both speakers through %1")
                                          .arg(ToolFolder::stereoFilterName(choice.rate, filterName))) +
              (recordingWarning.isEmpty() ? QString() : QStringLiteral(". ") + recordingWarning));
    // The length covers both speakers, one after the other. Cancel is connected before the run
    // starts, so it works from the moment the dialog appears.
    recordingDialog = new RecordingDialog(2 * SweepRecording::secondsPerSpeaker, this);
    connect(recordingDialog, &RecordingDialog::cancelRequested, &recording, &SweepRecording::cancel);
    recording.start(choice);
    recordingDialog->show();
    enableToolButtons();
}

// Ends in one of four ways: cancelled shows only a status, a problem shows the status and the
// peaks that were read, a measurement through a filter shows everything but counts as no new
// recording, and a plain recording is also announced through recorded().
void RecordSweepPanel::recordingFinished(const SweepRecording::Report &report)
{
    if (recordingDialog)
        recordingDialog->finish();
    enableToolButtons();
    emit recordingsChanged();
    if (report.cancelled) {
        setStatus(report.statusText(recordingRate));
        return;
    }
    // The peaks are shown even for a failed run, as they can help to see what went wrong; check
    // texts and plots stay empty.
    if (!report.problem.isEmpty()) {
        setStatus(report.statusText(recordingRate));
        showResults(report.results);
        return;
    }
    showResults(report.results);
    // A measurement through a filter is no new recording for the filter runs.
    if ((report.left.accepted || report.right.accepted) && recordingFilter.isEmpty()) {
        // The last rate is also what the import dialog offers while no rate is selected in the
        // tab.
        options.setLastRate(recordingRate);
        emit recorded(recordingRate);
    }
    showCheck(getLblLeftCheck(), ToolFolder::Speaker::left, report);
    showCheck(getLblRightCheck(), ToolFolder::Speaker::right, report);
    showImpulse(getPltLeftImpulse(), ToolFolder::Speaker::left, report.left);
    showImpulse(getPltRightImpulse(), ToolFolder::Speaker::right, report.right);
    // Both speakers' figures are read without a further test, so this branch depends on
    // arrivalsCompare() being true only when both exist.
    if (report.arrivalsCompare()) {
        getLblArrivalDifference()->setText(
            MeasurementCheck::arrivalDifference(report.left.figures->arrivalMs, report.right.figures->arrivalMs) +
            SweepRecording::Report::timingNote(recordingTimed));
    }
    // The filter's name leads the text, and the note about a mixed pair is left out, since that
    // note concerns plain recordings.
    if (!recordingFilter.isEmpty()) {
        setStatus(QStringLiteral("Through %1: ").arg(ToolFolder::stereoFilterName(recordingRate, recordingFilter)) +
                  report.statusText(recordingRate) +
                  (recordingWarning.isEmpty() ? QString() : QStringLiteral(". ") + recordingWarning));
        return;
    }
    // The note is asked for with what was accepted on each side, so it can speak of a pair in
    // which only one speaker is new.
    setStatus(report.statusText(recordingRate) +
              RecordingPair::mixedNote(report.left.accepted, report.right.accepted,
                                       options.getRoomCorrectionRootPath().value_or(QString()), recordingRate) +
              (recordingWarning.isEmpty() ? QString() : QStringLiteral(". ") + recordingWarning));
}

void RecordSweepPanel::showCheck(QLabel *label, ToolFolder::Speaker speaker, const SweepRecording::Report &report)
{
    const QString text = report.checkText(speaker);
    if (text.isEmpty())
        label->clear();
    else
        label->setText(text);
}

// Draws one speaker's response, or hides the plot when the outcome has no points, so that no curve
// of an earlier run remains in view.
void RecordSweepPanel::showImpulse(ImpulsePlot *plot, ToolFolder::Speaker speaker,
                                   const SweepRecording::SpeakerOutcome &outcome)
{
    if (outcome.levelAroundPeak.isEmpty()) {
        plot->setVisible(false);
        return;
    }
    // The plot takes amplitudes and shows them in dB itself.
    QVector<QPointF> amplitudes;
    // Turns dB back into amplitude because the plot converts to dB itself: -20 dB becomes
    // 10^(-20/20) = 0.1, which the plot draws at 20 * log10(0.1) = -20 again. Passing the dB
    // values directly would take their logarithm a second time.
    amplitudes.reserve(outcome.levelAroundPeak.size());
    for (const QPointF &point : outcome.levelAroundPeak)
        amplitudes.append({point.x(), std::pow(10.0, point.y() / 20.0)});
    plot->setCurves({PlotCurve{ToolFolder::speakerName(speaker),
                               speaker == ToolFolder::Speaker::left ? QColor(0, 90, 200) : QColor(200, 60, 0),
                               amplitudes,
                               Qt::SolidLine,
                               true,
                               {}}});
    plot->setVisible(true);
}

// Fills the peak labels from the results file instead of from the report of a finished run.
void RecordSweepPanel::parseSweepResultsFile()
{
    showResults(SweepResults::parseFile(SweepScript::outputFileName));
}

// A channel without a result keeps its label as it is; startRecording() has reset both, so no
// older peak is mistaken for a new one.
void RecordSweepPanel::showResults(const SweepResults &results)
{
    if (results.left())
        showResult(getLblLeftChannelPeak(), *results.left());
    if (results.right())
        showResult(getLblRightChannelPeak(), *results.right());
}

void RecordSweepPanel::importImpulseResponse()
{
    // A closed dialog may still wait for its deletion: only an open one is in the way.
    if (isBusy() || (importDialog && importDialog->isVisible()))
        return;
    // The tab's rate, or without devices listed the rate last worked at.
    QString rate = getCboSamplingRate()->currentText();
    if (rate.isEmpty())
        rate = options.getSweepSettings().lastRate.value_or(QString());
    importDialog = new ImpulseImportDialog(rate, this);
    // The dialog deletes itself once closed, which is why the guard above tests the pointer before
    // asking whether it is visible.
    importDialog->setAttribute(Qt::WA_DeleteOnClose);
    // accepted() is emitted before the deferred deletion takes place, so importChosen() can still
    // read the choices from the dialog.
    connect(importDialog, &QDialog::accepted, this, &RecordSweepPanel::importChosen);
    // open() returns at once and the dialog is modal to its window only, so the result has to come
    // through the signal.
    importDialog->open();
}

void RecordSweepPanel::importChosen()
{
    const auto root = options.getRoomCorrectionRootPath();
    if (!root) {
        setStatus(QStringLiteral("Not imported: choose a tool folder first"));
        return;
    }
    // The file is read while a recording could write the same files: none runs now.
    if (isBusy()) {
        setStatus(QStringLiteral("Not imported: a recording or a level check is running"));
        return;
    }
    // The choices are copied into the target here, and the steps after the import work from this
    // copy.
    const ImpulseImport::Target target{*root, importDialog->rate(), importDialog->speaker(), importDialog->position()};
    setStatus(QStringLiteral("Importing ") + QFileInfo(importDialog->file()).fileName());
    // Runs to its end before returning, so success or failure is known on the next line and no
    // finished signal is needed.
    const ImpulseImport::Outcome outcome = ImpulseImport::importFile(importDialog->file(), target);
    if (!outcome.ok()) {
        setStatus(QStringLiteral("Not imported: ") + outcome.problem);
        return;
    }
    setStatus(outcome.summary);
    emit recordingsChanged();
    // Position 0 is the main recording, the one whose figures this tab shows. An import to
    // positions 1 to 9 leaves the figures, the last rate and recorded() alone.
    if (target.position == 0) {
        // Two written files mean that both speakers were replaced, whatever speaker the dialog
        // names; otherwise only the chosen speaker's figures go.
        clearReplacedCheck(outcome.written.size() == 2, target.speaker);
        options.setLastRate(target.rate);
        emit recorded(target.rate);
    }
}

// The arrival difference is cleared in any case, as it compares both speakers and is out of date
// as soon as one of them is replaced. The peak, text and plot of a speaker whose file was not
// replaced stay.
void RecordSweepPanel::clearReplacedCheck(bool bothSpeakers, ToolFolder::Speaker speaker)
{
    // The figures of the last recording no longer describe the file that replaced it.
    getLblArrivalDifference()->clear();
    if (bothSpeakers || speaker == ToolFolder::Speaker::left) {
        getLblLeftChannelPeak()->setText(leftPeakReset);
        getLblLeftCheck()->clear();
        getPltLeftImpulse()->setVisible(false);
    }
    if (bothSpeakers || speaker == ToolFolder::Speaker::right) {
        getLblRightChannelPeak()->setText(rightPeakReset);
        getLblRightCheck()->clear();
        getPltRightImpulse()->setVisible(false);
    }
}
