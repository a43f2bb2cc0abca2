#pragma once

#include "measurement/DeviceDiscovery.h"
#include "measurement/LevelCheckRun.h"
#include "measurement/SoundInterface.h"
#include "measurement/SweepRecording.h"
#include "screens/ImpulseImportDialog.h"
#include "screens/RecordingDialog.h"

#include <QPointer>
#include <QWidget>

class FilterVerification;
class ImpulsePlot;
class LevelMeter;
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
// Discovery and recording run off the GUI thread; meanwhile the window stays
// alive and this tab starts no other tool. Every failure ends in the status
// line, and each new recording is checked before it may replace the last.
class RecordSweepPanel : public QWidget {
    Q_OBJECT

public:
    explicit RecordSweepPanel(Options &options, QWidget *parent = nullptr);

    QWidget *getPnlTopSpace();
    QWidget *getPnlBottomSpace();
    QPushButton *getBtnInterfaces();
    QPushButton *getBtnRecord();
    // "Import Impulse Response…": takes in a response measured elsewhere.
    QPushButton *getBtnImport();
    // The import's dialog while it is open.
    ImpulseImportDialog *getImportDialog() const { return importDialog; }
    // "Check Levels", and "Stop" while the check runs.
    QPushButton *getBtnCheckLevels();
    LevelMeter *getLevelMeter();
    // The level around each speaker's peak in the last recording.
    ImpulsePlot *getPltLeftImpulse();
    ImpulsePlot *getPltRightImpulse();
    QLabel *getLblPlaybackInterfaces();
    QLabel *getLblInputChannel();
    QLabel *getLblLeftOutputChannel();
    QLabel *getLblRightOutputChannel();
    QLabel *getLblSamplingRate();
    QLabel *getLblRecordingInterfaces();
    QLabel *getLblLeftChannelPeak();
    QLabel *getLblRightChannelPeak();
    QLabel *getLblLeftCheck();
    QLabel *getLblRightCheck();
    QLabel *getLblArrivalDifference();
    QLabel *getLblStatus();
    QListView *getLstInterfaces();
    QListView *getLstRecordingInterfaces();
    QComboBox *getCboLeftOutputChannel();
    QComboBox *getCboRightOutputChannel();
    QComboBox *getCboInputChannel();
    QComboBox *getCboSamplingRate();
    // "Use the left speaker as timing reference", kept in the settings.
    QCheckBox *getChkTimingReference();
    // "Measure Through Filter" with its chooser of the rate's filters.
    FilterVerification *getFilterVerification();

    void updatePlaybackFields(const SoundInterface &device);
    void updateRecordingFields(const SoundInterface &device);
    void updateCommonSampleRates();
    void enableDisableRecordButton();

    // Starts the sweep script off the GUI thread with a progress dialog; what
    // the recorder said and the check of each file follow when it ends.
    void launchRecordSweepScript();
    // The same through a filter of the rate ("SOFT"): each speaker through
    // its own channel of it, into the verified files.
    void launchVerification(const QString &filterName);
    void parseSweepResultsFile();

    // "Status: " and the message.
    void setStatus(const QString &text);
    // Plays noise on each output channel in turn and shows the input's
    // level until Stop; pressed again, stops it.
    void checkLevels();
    // Asks for a file and where it goes, then imports it.
    void importImpulseResponse();

    // A discovery, a level check or a recording is running.
    bool isBusy() const;
    // The progress dialog of the recording in flight, if any.
    RecordingDialog *getRecordingDialog() const { return recordingDialog; }

signals:
    // The impulse files may have changed: whoever offers them for a filter
    // run looks again.
    void recordingsChanged();
    // A recording at `rate` was kept, for the tabs that work on it to select that rate.
    void recorded(const QString &rate);

protected:
    // Coming back from the filter tabs, the chooser offers the filters made there.
    void showEvent(QShowEvent *event) override;

private:
    void initialize();

    void getSoundInterfaces();
    void discoveryFinished(const DeviceDiscovery::Result &result);
    // Selects the devices, channels and rate of the last recording when
    // devices of those names are listed.
    void restoreChoice();
    // A recording, through `filterName` where it is not empty.
    void startRecording(const QString &filterName);
    void recordingFinished(const SweepRecording::Report &report);
    void levelCheckFinished(const QString &problem);
    void importChosen();
    // Clears what the tab shows of the recordings an import replaced.
    void clearReplacedCheck(bool bothSpeakers, ToolFolder::Speaker speaker);
    // The devices, channels and rate chosen now; none, with the reason, while
    // the choice is not complete.
    std::optional<SweepScript::Choice> currentChoice(QString &whyNot);
    void showImpulse(ImpulsePlot *plot, ToolFolder::Speaker speaker, const SweepRecording::SpeakerOutcome &outcome);
    void showResults(const SweepResults &results);
    void showCheck(QLabel *label, ToolFolder::Speaker speaker, const SweepRecording::Report &report);
    void enableToolButtons();
    void playbackSelectionChanged();
    void recordingSelectionChanged();
    static void fillChannels(QComboBox *box, int channels);
    static int selectedRow(QListView *list);

    QWidget *pnlTopSpace = nullptr;
    QWidget *pnlBottomSpace = nullptr;
    QPushButton *btnInterfaces = nullptr;
    QPushButton *btnRecord = nullptr;
    QPushButton *btnCheckLevels = nullptr;
    QPushButton *btnImport = nullptr;
    QPointer<ImpulseImportDialog> importDialog;
    LevelMeter *levelMeter = nullptr;
    ImpulsePlot *pltLeftImpulse = nullptr;
    ImpulsePlot *pltRightImpulse = nullptr;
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
    FilterVerification *filterVerification = nullptr;
    // The filter the recording in flight measures through; empty for none.
    QString recordingFilter;
    QLabel *lblLeftCheck = nullptr;
    QLabel *lblRightCheck = nullptr;
    QLabel *lblArrivalDifference = nullptr;
    QLabel *lblStatus = nullptr;
    DeviceDiscovery discovery;
    SweepRecording recording;
    LevelCheckRun levelCheck;
    QPointer<RecordingDialog> recordingDialog;
    QString recordingRate;
    // Said at the press of Record and again with the outcome.
    QString recordingWarning;
    bool recordingTimed = false;
};
