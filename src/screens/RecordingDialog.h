#pragma once

#include "tools/ToolFolder.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

// Shown while both speakers are recorded: which one plays, how far its sweep
// is, the time spent against the time the whole recording takes, and a way
// out. It leaves the main window usable; closing it cancels, as the button does.
class RecordingDialog : public QDialog {
    Q_OBJECT

public:
    RecordingDialog(int totalSeconds, QWidget *parent = nullptr);

    QLabel *getLblSpeaker();
    QProgressBar *getPrgSweep();
    QLabel *getLblTime();
    QPushButton *getBtnCancel();
    // Shown only while the dialog waits for the microphone to be moved.
    QPushButton *getBtnContinue();

    // `percent` is -1 before the speaker's first progress line. Between the
    // recorder's lines the bar moves on with the time the speaker's sweep takes.
    void setProgress(ToolFolder::Speaker speaker, int percent);
    // Between two microphone positions: the recorder is idle until the user
    // presses Continue; Cancel ends the whole recording there.
    void askToContinue(const QString &prompt);
    // A further position's recording has started: the clock counts it afresh.
    void startPosition(const QString &title);
    // After the last position, while the pair is combined.
    void showCombining();
    // The recording has ended, however it ended: the dialog goes.
    void finish();

signals:
    void cancelRequested();
    void continueRequested();

protected:
    void reject() override;

private:
    void showTime();
    void showSweep();

    int totalSeconds;
    QElapsedTimer elapsed;
    QTimer clock;
    std::optional<ToolFolder::Speaker> measuring;
    QElapsedTimer speakerRunning;
    std::optional<int> recorderPercent;
    QLabel *lblSpeaker = nullptr;
    QProgressBar *prgSweep = nullptr;
    QLabel *lblTime = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnContinue = nullptr;
    bool waiting = false;
};
