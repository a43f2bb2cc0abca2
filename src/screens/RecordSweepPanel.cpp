#include "RecordSweepPanel.h"

#include "TabPlumbing.h"
#include "measurement/RecorderProgram.h"
#include "measurement/SoundInterfaceParser.h"
#include "measurement/SweepResults.h"
#include "measurement/SweepScript.h"
#include "settings/Options.h"
#include "tools/Diagnostics.h"
#include "tools/ScriptRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>

namespace {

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

QColor colourOf(SweepResults::PeakColour colour)
{
    switch (colour) {
    case SweepResults::PeakColour::DarkGreen:
        return QColor(0, 124, 0);
    case SweepResults::PeakColour::Orange:
        return QColor(255, 140, 0);
    case SweepResults::PeakColour::Red:
        break;
    }
    return QColor(255, 0, 0);
}

void showResult(QLabel *label, const SweepResults::ChannelResult &result)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colourOf(result.colour));
    label->setPalette(palette);
    label->setText(result.text);
}

QListView *newDeviceList()
{
    auto *list = new QListView;
    list->setModel(new QStringListModel(list));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

QStringList namesOf(const SoundInterfaces &devices)
{
    QStringList names;
    for (const auto &device : devices)
        names.append(device->getName());
    return names;
}

} // namespace

RecordSweepPanel::RecordSweepPanel(Options &options, QWidget *parent) : QWidget(parent), options(options)
{
    initialize();
    getBtnRecord()->setEnabled(false);
}

void RecordSweepPanel::initialize()
{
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
    TabPlumbing::place(grid, getBtnRecord(), {.row = 4, .column = 2, .margins = margin, .anchor = topLeft});
    TabPlumbing::place(grid, getChkTimingReference(), {.row = 5, .column = 2, .margins = margin, .anchor = topLeft});
    TabPlumbing::place(grid, getLblRecordingInterfaces(), {.row = 6, .anchor = left});
    TabPlumbing::place(grid, getLstRecordingInterfaces(), {.row = 7, .rowSpan = 3});
    TabPlumbing::place(grid, getLblLeftChannelPeak(), {.row = 6, .column = 2, .anchor = left});
    TabPlumbing::place(grid, getLblRightChannelPeak(), {.row = 7, .column = 2, .anchor = left});
    TabPlumbing::place(grid, getPnlBottomSpace(), {.row = 11, .columnSpan = 3});
    // The playback list takes half as much of the spare height as the
    // recording list; the three columns share the width evenly.
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    grid->setRowStretch(5, 1);
    grid->setRowStretch(9, 2);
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

QListView *RecordSweepPanel::getLstInterfaces()
{
    return TabPlumbing::lazy(lstInterfaces, [this] {
        auto *made = newDeviceList();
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
        made->setChecked(options.isUseLeftSpeakerAsTimingReference());
        connect(made, &QCheckBox::toggled, this,
                [this](bool checked) { options.setUseLeftSpeakerAsTimingReference(checked); });
        return made;
    });
}

void RecordSweepPanel::getSoundInterfaces()
{
    const SoundInterfaceParser parser(options);
    playbackInterfaces = parser.getPlaybackInterfaces();
    recordingInterfaces = parser.getRecordingInterfaces();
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
    enableDisableRecordButton();
}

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
    if (getCboLeftOutputChannel()->count() > 1)
        getCboLeftOutputChannel()->setCurrentIndex(0);
    if (getCboRightOutputChannel()->count() > 1)
        getCboRightOutputChannel()->setCurrentIndex(1);
    getCboSamplingRate()->clear();
    if (!device.isProbeStatusSuccessful())
        return;
    getCboSamplingRate()->addItems(device.getSupportedSampleRates());
    updateCommonSampleRates();
}

void RecordSweepPanel::updateRecordingFields(const SoundInterface &device)
{
    fillChannels(getCboInputChannel(), device.getInputChannels());
    getCboSamplingRate()->clear();
    if (!device.isProbeStatusSuccessful())
        return;
    getCboSamplingRate()->addItems(device.getSupportedSampleRates());
    updateCommonSampleRates();
}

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
    const bool allChosen = selectedRow(getLstInterfaces()) >= 0 && selectedRow(getLstRecordingInterfaces()) >= 0 &&
                           getCboLeftOutputChannel()->currentIndex() >= 0 &&
                           getCboRightOutputChannel()->currentIndex() >= 0 &&
                           getCboInputChannel()->currentIndex() >= 0 && getCboSamplingRate()->currentIndex() >= 0;
    getBtnRecord()->setEnabled(allChosen);
}

void RecordSweepPanel::launchRecordSweepScript()
{
    getLblLeftChannelPeak()->setText(leftPeakReset);
    getLblRightChannelPeak()->setText(rightPeakReset);

    const auto root = options.getRoomCorrectionRootPath();
    if (!root) {
        Diagnostics::report(QStringLiteral("No tool folder is chosen; no sweep is recorded."));
        return;
    }
    const int playbackRow = selectedRow(getLstInterfaces());
    const int recordingRow = selectedRow(getLstRecordingInterfaces());
    if (playbackRow < 0 || playbackRow >= playbackInterfaces.size() || recordingRow < 0 ||
        recordingRow >= recordingInterfaces.size()) {
        Diagnostics::report(QStringLiteral("No playback or no recording device is selected; no sweep is recorded."));
        return;
    }
    SweepScript::Choice choice;
    choice.toolFolder = *root;
    choice.driverType = options.getDriverType();
    choice.rate = getCboSamplingRate()->currentText();
    choice.leftChannel = getCboLeftOutputChannel()->currentIndex();
    choice.rightChannel = getCboRightOutputChannel()->currentIndex();
    choice.inputChannel = getCboInputChannel()->currentIndex();
    choice.playbackDevice = playbackInterfaces.at(playbackRow)->getDeviceNumber();
    choice.recordingDevice = recordingInterfaces.at(recordingRow)->getDeviceNumber();
    choice.leftTimingReference = options.isUseLeftSpeakerAsTimingReference();
    // The recorder would take a channel of -1 or an empty rate and record
    // something other than what the tab shows.
    if (choice.rate.isEmpty() || choice.leftChannel < 0 || choice.rightChannel < 0 || choice.inputChannel < 0) {
        Diagnostics::report(QStringLiteral("No channel or no rate is selected; no sweep is recorded."));
        return;
    }
    const auto lines = SweepScript::lines(choice);
    if (!lines)
        return;
    if (!ScriptRunner::runScript(SweepScript::scriptFileName, *lines, SweepScript::outputFileName))
        return;
    parseSweepResultsFile();
}

void RecordSweepPanel::parseSweepResultsFile()
{
    const SweepResults results = SweepResults::parseFile(SweepScript::outputFileName);
    if (results.left())
        showResult(getLblLeftChannelPeak(), *results.left());
    if (results.right())
        showResult(getLblRightChannelPeak(), *results.right());
}
