#pragma once

#include "measurement/SoundInterface.h"

#include <QWidget>

class Options;
class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStringListModel;

// The Record Sweep tab: discovers the sound devices, lets the user choose the
// playback device with its left and right channel, the recording device with
// its input channel and a rate both devices take, and records both speakers.
// Discovery and recording run the recorder on the GUI thread and block it;
// the window does not answer until the recorder is done.
class RecordSweepPanel : public QWidget {
    Q_OBJECT

public:
    explicit RecordSweepPanel(Options &options, QWidget *parent = nullptr);

    QWidget *getPnlTopSpace();
    QWidget *getPnlBottomSpace();
    QPushButton *getBtnInterfaces();
    QPushButton *getBtnRecord();
    QLabel *getLblPlaybackInterfaces();
    QLabel *getLblInputChannel();
    QLabel *getLblLeftOutputChannel();
    QLabel *getLblRightOutputChannel();
    QLabel *getLblSamplingRate();
    QLabel *getLblRecordingInterfaces();
    QLabel *getLblLeftChannelPeak();
    QLabel *getLblRightChannelPeak();
    QListView *getLstInterfaces();
    QListView *getLstRecordingInterfaces();
    QComboBox *getCboLeftOutputChannel();
    QComboBox *getCboRightOutputChannel();
    QComboBox *getCboInputChannel();
    QComboBox *getCboSamplingRate();
    // "Use the left speaker as timing reference", kept in the settings.
    QCheckBox *getChkTimingReference();

    void updatePlaybackFields(const SoundInterface &device);
    void updateRecordingFields(const SoundInterface &device);
    void updateCommonSampleRates();
    void enableDisableRecordButton();

    // Writes and runs the sweep script, then shows what the recorder said.
    void launchRecordSweepScript();
    void parseSweepResultsFile();

private:
    void initialize();

    void getSoundInterfaces();
    void playbackSelectionChanged();
    void recordingSelectionChanged();
    static void fillChannels(QComboBox *box, int channels);
    static int selectedRow(QListView *list);

    QWidget *pnlTopSpace = nullptr;
    QWidget *pnlBottomSpace = nullptr;
    QPushButton *btnInterfaces = nullptr;
    QPushButton *btnRecord = nullptr;
    QLabel *lblPlaybackInterfaces = nullptr;
    QLabel *lblInputChannel = nullptr;
    QLabel *lblLeftOutputChannel = nullptr;
    QLabel *lblRightOutputChannel = nullptr;
    QLabel *lblSamplingRate = nullptr;
    QListView *lstInterfaces = nullptr;
    QComboBox *cboLeftOutputChannel = nullptr;
    QComboBox *cboRightOutputChannel = nullptr;
    QComboBox *cboInputChannel = nullptr;
    QComboBox *cboSamplingRate = nullptr;
    Options &options;
    SoundInterfaces playbackInterfaces;
    SoundInterfaces recordingInterfaces;
    QListView *lstRecordingInterfaces = nullptr;
    QLabel *lblRecordingInterfaces = nullptr;
    QLabel *lblLeftChannelPeak = nullptr;
    QLabel *lblRightChannelPeak = nullptr;
    QCheckBox *chkTimingReference = nullptr;
};
