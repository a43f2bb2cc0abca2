#pragma once

#include "measurement/LevelCheckRun.h"
#include "measurement/SweepResults.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;

// The live level of a level check: which speaker plays, the input's peak and
// RMS in dBFS, and a bar of the peak, coloured as the recorded peaks are, so
// the gain can be set until the bar shows green. A band on the bar marks
// where a good sweep's peak sits; below it a countdown of the check's seconds
// left, and each speaker's last reading, which stays after the check.
class LevelMeter : public QWidget {
    Q_OBJECT

public:
    explicit LevelMeter(QWidget *parent = nullptr);

    void showLevel(ToolFolder::Speaker speaker, const LevelCheckRun::Level &level);
    void clear();
    // A check starts now: the countdown runs from the whole check's length.
    void checkStarted();
    // The check has ended: the countdown goes, the last readings stay.
    void checkEnded();

    QLabel *getLblLevel() const { return lblLevel; }
    QProgressBar *getBarPeak() const { return barPeak; }
    // "38 s left" while a check runs, and both speakers' last readings.
    QLabel *getLblReadings() const { return lblReadings; }
    // The colour the level is shown in now.
    QColor colour() const;

    // The colours of the peak levels, shared with the peak labels.
    static QColor colourOf(SweepResults::PeakColour colour);

    // The bar runs from here to full scale.
    static constexpr int floorDbfs = -60;

private:
    void showReadings();

    QLabel *lblLevel;
    QProgressBar *barPeak;
    QLabel *lblReadings;
    QTimer countdown;
    QElapsedTimer turn;
    std::optional<ToolFolder::Speaker> playing;
    std::optional<LevelCheckRun::Level> lastLeft;
    std::optional<LevelCheckRun::Level> lastRight;
};
