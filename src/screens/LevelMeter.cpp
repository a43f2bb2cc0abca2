/*
 * Shows the input level of a level check as coloured text, a bar and a line of last readings.
 * checkStarted() resets it all and starts a 250 ms timer, showLevel() then brings in each reading,
 * and checkEnded() stops the timer but leaves the readings. The running timer is also the sign
 * that a check is under way: showLevel() and showReadings() ask countdown.isActive() rather than a
 * flag of their own.
 */
#include "LevelMeter.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The peak bar with the band a good sweep's peak sits in drawn over it.
class BandedBar : public QProgressBar {
public:
    BandedBar()
    {
        setToolTip(QStringLiteral("A good sweep's input peak lies in the marked band, %1 to %2 dBFS: below it the "
                                  "room's noise weighs more, above it the sweep's loudest parts may clip")
                       .arg(LevelCheckRun::goodPeakLowDbfs)
                       .arg(LevelCheckRun::goodPeakHighDbfs));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints first, so the band lies over the bar; its fill is translucent and
        // lets the bar show through.
        QProgressBar::paintEvent(event);
        const double span = -double(LevelMeter::floorDbfs);
        // Maps dBFS linearly to pixels: with the floor at -60, -15 dBFS on a bar 400 pixels wide
        // lands at 400 * 45 / 60 = 300.
        const auto x = [&](double dbfs) { return int(std::lround(width() * (dbfs - LevelMeter::floorDbfs) / span)); };
        const QRect band(QPoint(x(LevelCheckRun::goodPeakLowDbfs), 0),
                         QPoint(x(LevelCheckRun::goodPeakHighDbfs), height() - 1));
        QPainter painter(this);
        painter.setPen(QPen(QColor(0, 124, 0), 2));
        painter.setBrush(QColor(0, 124, 0, 40));
        // The outline is two pixels wide, so the rectangle shrinks by one on each side to keep the
        // outline inside the band.
        painter.drawRect(band.adjusted(1, 1, -1, -1));
    }
};

QString readingOf(const std::optional<LevelCheckRun::Level> &level)
{
    return level ? QStringLiteral("peak %1 dBFS").arg(QString::number(level->peakDbfs, 'f', 1))
                 : QStringLiteral("not checked");
}

} // namespace

LevelMeter::LevelMeter(QWidget *parent)
    : QWidget(parent), lblLevel(new QLabel), barPeak(new BandedBar), lblReadings(new QLabel)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(lblLevel);
    box->addWidget(barPeak);
    box->addWidget(lblReadings);
    lblReadings->setWordWrap(true);
    barPeak->setRange(floorDbfs, 0);
    barPeak->setTextVisible(false);
    barPeak->setAccessibleName(QStringLiteral("Input peak level"));
    countdown.setInterval(250);
    connect(&countdown, &QTimer::timeout, this, &LevelMeter::showReadings);
    clear();
}

QColor LevelMeter::colourOf(SweepResults::PeakColour colour)
{
    switch (colour) {
    case SweepResults::PeakColour::DarkGreen:
        return QColor(0, 124, 0);
    case SweepResults::PeakColour::Orange:
        return QColor(255, 140, 0);
    // Red leaves the switch and shares the final return, so the function returns a colour whatever
    // value comes in.
    case SweepResults::PeakColour::Red:
        break;
    }
    return QColor(255, 0, 0);
}

void LevelMeter::showLevel(ToolFolder::Speaker speaker, const LevelCheckRun::Level &level)
{
    const QColor shown = colourOf(SweepResults::colourOfPeak(level.peakDbfs));
    for (QWidget *part : std::initializer_list<QWidget *>{lblLevel, barPeak}) {
        // Both roles are set on both widgets so that one loop serves text and bar; colour() later
        // reads WindowText back from the label.
        QPalette palette = part->palette();
        palette.setColor(QPalette::WindowText, shown);
        palette.setColor(QPalette::Highlight, shown);
        part->setPalette(palette);
    }
    lblLevel->setText(QStringLiteral("%1 speaker: peak %2 dBFS, RMS %3 dBFS")
                          .arg(ToolFolder::speakerName(speaker), QString::number(level.peakDbfs, 'f', 1),
                               QString::number(level.rmsDbfs, 'f', 1)));
    // QProgressBar ignores a value outside its range, so a peak of -72.4 is rounded to -72 and
    // clamped to -60 instead of leaving the old reading standing.
    barPeak->setValue(std::clamp(int(std::lround(level.peakDbfs)), floorDbfs, 0));
    // The right speaker's turn begins with its first reading.
    if (countdown.isActive() && playing != speaker) {
        playing = speaker;
        turn.start();
    }
    (speaker == ToolFolder::Speaker::left ? lastLeft : lastRight) = level;
    showReadings();
}

void LevelMeter::clear()
{
    // The last level's colour goes too: "not checked" in red would read as
    // a warning.
    for (QWidget *part : std::initializer_list<QWidget *>{lblLevel, barPeak})
        part->setPalette(QPalette());
    lblLevel->setText(QStringLiteral("Level: not checked"));
    barPeak->setValue(floorDbfs);
    // The timer stops and both readings go before showReadings() runs, which therefore empties its
    // label.
    countdown.stop();
    playing.reset();
    lastLeft.reset();
    lastRight.reset();
    showReadings();
}

void LevelMeter::checkStarted()
{
    // clear() stops the timer and forgets the speaker, so it has to come before both are set.
    clear();
    playing = ToolFolder::Speaker::left;
    turn.start();
    countdown.start();
    showReadings();
}

void LevelMeter::checkEnded()
{
    countdown.stop();
    playing.reset();
    showReadings();
}

void LevelMeter::showReadings()
{
    if (!lastLeft && !lastRight && !countdown.isActive()) {
        lblReadings->clear();
        return;
    }
    QString text = QStringLiteral("Left %1, right %2").arg(readingOf(lastLeft), readingOf(lastRight));
    // The time counts from the start of the current speaker's turn, which showLevel() restarts
    // when the speaker changes.
    if (countdown.isActive() && playing)
        text += QStringLiteral("; %1 s left").arg(LevelCheckRun::secondsLeft(*playing, turn.elapsed()));
    lblReadings->setText(text);
}

QColor LevelMeter::colour() const
{
    return lblLevel->palette().color(QPalette::WindowText);
}
