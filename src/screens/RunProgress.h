#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The strip under a filter tab's status line while a run goes: how many
// channel runs have ended of all, the time taken and the time still to
// come, and the button that cancels the run. GUI thread only; the tab feeds
// it what the run reports.
class RunProgress : public QWidget {
    Q_OBJECT

public:
    explicit RunProgress(QWidget *parent = nullptr);

    // A run has started: the clock starts, the bar empties, Cancel is usable.
    void runStarted();
    // Ignored once Cancel was pressed: the channel runs a cancel stops end
    // too, but they made nothing, and the bar keeps what was really done.
    void setProgress(int finished, int total);
    // The run's own estimate of the time still to come (it knows how many of
    // its channels run side by side); it counts down from when it came and
    // takes the place of the per-channel mean.
    void setTimeLeft(qint64 milliseconds);
    // What the run said on its status line; before its first progress report
    // the bar tells a wait for the other tab's run from a start.
    void statusShown(const QString &text);
    // The run has ended: Cancel is unusable again; the bar and the times
    // stay as the run left them.
    void runEnded();
    bool isRunning() const { return running; }

    // "Elapsed 1:05, about 2:10 left". `elapsedMs` counts from the press,
    // `workingMs` from the run's first report of its work, so a wait for the
    // other tab's run does not swell the estimate. The time left is the mean
    // working time of the channel runs so far times those still to come, so
    // it is only given once one has ended. `estimateLeftMs`, the run's own
    // estimate where it gave one, is used instead.
    static QString timesText(qint64 elapsedMs, qint64 workingMs, int finished, int total,
                             std::optional<qint64> estimateLeftMs = std::nullopt);

    QProgressBar *getPrgChannelRuns();
    QLabel *getLblRunTimes();
    QPushButton *getBtnCancel();

signals:
    void cancelClicked();

private:
    void showTimes();
    void cancelPressed();

    QProgressBar *prgChannelRuns = nullptr;
    QLabel *lblRunTimes = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *ticker = nullptr;
    QElapsedTimer clock;
    QElapsedTimer working;
    // The run's last estimate of the time left, and when it came.
    std::optional<qint64> estimateLeftMs;
    QElapsedTimer estimateAge;
    int finished = 0;
    int total = 0;
    bool running = false;
    bool cancelling = false;
};
