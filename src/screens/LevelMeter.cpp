#include "LevelMeter.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

LevelMeter::LevelMeter(QWidget *parent) : QWidget(parent), lblLevel(new QLabel), barPeak(new QProgressBar)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(lblLevel);
    box->addWidget(barPeak);
    barPeak->setRange(floorDbfs, 0);
    barPeak->setTextVisible(false);
    barPeak->setAccessibleName(QStringLiteral("Input peak level"));
    clear();
}

QColor LevelMeter::colourOf(SweepResults::PeakColour colour)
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

void LevelMeter::showLevel(ToolFolder::Speaker speaker, const LevelCheckRun::Level &level)
{
    const QColor shown = colourOf(SweepResults::colourOfPeak(level.peakDbfs));
    for (QWidget *part : std::initializer_list<QWidget *>{lblLevel, barPeak}) {
        QPalette palette = part->palette();
        palette.setColor(QPalette::WindowText, shown);
        palette.setColor(QPalette::Highlight, shown);
        part->setPalette(palette);
    }
    lblLevel->setText(QStringLiteral("%1 speaker: peak %2 dBFS, RMS %3 dBFS")
                          .arg(ToolFolder::speakerName(speaker), QString::number(level.peakDbfs, 'f', 1),
                               QString::number(level.rmsDbfs, 'f', 1)));
    barPeak->setValue(std::clamp(int(std::lround(level.peakDbfs)), floorDbfs, 0));
}

void LevelMeter::clear()
{
    // The last level's colour goes too: "not checked" in red would read as
    // a warning.
    for (QWidget *part : std::initializer_list<QWidget *>{lblLevel, barPeak})
        part->setPalette(QPalette());
    lblLevel->setText(QStringLiteral("Level: not checked"));
    barPeak->setValue(floorDbfs);
}

QColor LevelMeter::colour() const
{
    return lblLevel->palette().color(QPalette::WindowText);
}
