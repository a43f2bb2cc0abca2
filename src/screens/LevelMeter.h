#pragma once

#include "measurement/LevelCheckRun.h"
#include "measurement/SweepResults.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The live level of a level check: which speaker plays, the input's peak and
// RMS in dBFS, and a bar of the peak, coloured as the recorded peaks are, so
// the gain can be set until the bar shows green.
class LevelMeter : public QWidget {
    Q_OBJECT

public:
    explicit LevelMeter(QWidget *parent = nullptr);

    void showLevel(ToolFolder::Speaker speaker, const LevelCheckRun::Level &level);
    void clear();

    QLabel *getLblLevel() const { return lblLevel; }
    QProgressBar *getBarPeak() const { return barPeak; }
    // The colour the level is shown in now.
    QColor colour() const;

    // The colours of the peak levels, shared with the peak labels.
    static QColor colourOf(SweepResults::PeakColour colour);

    // The bar runs from here to full scale.
    static constexpr int floorDbfs = -60;

private:
    QLabel *lblLevel;
    QProgressBar *barPeak;
};
