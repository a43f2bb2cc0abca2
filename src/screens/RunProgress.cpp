/*
 * Shows a run as a bar, a line of times and a Cancel button, fed in the order runStarted(), then
 * status, progress and estimate reports, then runEnded(). Two clocks run, one from the start and
 * one from the first progress report, so time spent waiting does not count as work. Progress
 * reports, estimates and the ticker all rewrite the times from the stored values. Cancel only sets
 * a flag and emits a signal; the strip settles when runEnded() comes.
 */
#include "RunProgress.h"

#include "TabPlumbing.h"
#include "engine/FilterRun.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {

// Cuts off the rest of a second: 65900 ms is 65 s and gives 1:05. Minutes do not roll over into
// hours, so 5999000 ms gives 99:59.
QString clockText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

RunProgress::RunProgress(QWidget *parent) : QWidget(parent), ticker(new QTimer(this))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    TabPlumbing::place(grid, getPrgChannelRuns(), {.row = 0});
    TabPlumbing::place(grid, getLblRunTimes(), {.row = 0, .column = 1, .margins = QMargins(10, 0, 10, 0)});
    TabPlumbing::place(grid, getBtnCancel(), {.row = 0, .column = 2});
    grid->setColumnStretch(0, 1);
    // Once a second is enough for a clock that shows whole seconds.
    ticker->setInterval(1000);
    connect(ticker, &QTimer::timeout, this, &RunProgress::showTimes);
}

void RunProgress::runStarted()
{
    running = true;
    cancelling = false;
    finished = 0;
    total = 0;
    clock.start();
    // An invalid clock means that no progress report has come yet: setProgress() starts it on the
    // first one, and statusShown() may set the bar's text only until then.
    working.invalidate();
    estimateLeftMs.reset();
    getPrgChannelRuns()->setRange(0, 1);
    getPrgChannelRuns()->setValue(0);
    getPrgChannelRuns()->setFormat(QStringLiteral("Starting"));
    getBtnCancel()->setEnabled(true);
    ticker->start();
    showTimes();
}

void RunProgress::setProgress(int finishedRuns, int totalRuns)
{
    if (cancelling)
        return;
    if (!working.isValid())
        working.start();
    // The total is raised to at least the finished count, so a report of 3 of 2 shows as 3 of 3
    // and the value stays inside the bar's range.
    finished = std::max(0, finishedRuns);
    total = std::max(finished, totalRuns);
    // A run with nothing to do shows an empty bar rather than a busy one.
    getPrgChannelRuns()->setRange(0, std::max(1, total));
    getPrgChannelRuns()->setValue(finished);
    getPrgChannelRuns()->setFormat(total > 0 ? QStringLiteral("%v of %m channel runs")
                                             : QStringLiteral("No channel to run"));
    showTimes();
}

void RunProgress::setTimeLeft(qint64 milliseconds)
{
    if (cancelling || !running)
        return;
    estimateLeftMs = std::max<qint64>(0, milliseconds);
    estimateAge.start();
    showTimes();
}

void RunProgress::statusShown(const QString &text)
{
    if (!running || cancelling || working.isValid())
        return;
    getPrgChannelRuns()->setFormat(text == FilterRun::waiting ? QStringLiteral("Waiting for the other filter run")
                                                              : QStringLiteral("Starting"));
}

void RunProgress::runEnded()
{
    if (running)
        showTimes();
    running = false;
    ticker->stop();
    getBtnCancel()->setEnabled(false);
    // The flag stays set until the next runStarted(), so a late progress report cannot overwrite
    // these words.
    if (cancelling)
        getPrgChannelRuns()->setFormat(total > 0 ? QStringLiteral("Cancelled after %v of %m channel runs")
                                                 : QStringLiteral("Cancelled"));
}

void RunProgress::cancelPressed()
{
    if (!running || cancelling)
        return;
    cancelling = true;
    getBtnCancel()->setEnabled(false);
    getPrgChannelRuns()->setFormat(QStringLiteral("Cancelling"));
    emit cancelClicked();
}

QString RunProgress::timesText(qint64 elapsedMs, qint64 workingMs, int finished, int total,
                               std::optional<qint64> estimateLeftMs)
{
    QString text = QStringLiteral("Elapsed ") + clockText(elapsedMs);
    if (finished > 0 && total > finished) {
        // With 60000 ms of work and 2 of 6 ended, 60000 * 4 / 2 gives 120000 ms, shown as 2:00.
        // The check above also keeps the divisor from being zero.
        const qint64 left = estimateLeftMs ? *estimateLeftMs : workingMs * (total - finished) / finished;
        text += QStringLiteral(", about ") + clockText(left) + QStringLiteral(" left");
    }
    return text;
}

void RunProgress::showTimes()
{
    std::optional<qint64> left;
    // An estimate of 90000 ms that came 30 s ago shows as 1:00; an overdue one stays at 0:00
    // instead of going negative.
    if (estimateLeftMs)
        left = std::max<qint64>(0, *estimateLeftMs - estimateAge.elapsed());
    getLblRunTimes()->setText(timesText(clock.isValid() ? clock.elapsed() : 0,
                                        working.isValid() ? working.elapsed() : 0, finished, total, left));
}

QProgressBar *RunProgress::getPrgChannelRuns()
{
    return TabPlumbing::lazy(prgChannelRuns, [this] {
        auto *made = new QProgressBar(this);
        // A range of 0 to 0 would make Qt draw a busy bar before any run.
        made->setRange(0, 1);
        made->setValue(0);
        made->setFormat(QStringLiteral("No run yet"));
        return made;
    });
}

QLabel *RunProgress::getLblRunTimes()
{
    // Empty until the first run: there is no time to show yet. Wide enough
    // for the longest text, so the bar beside it does not jump as it grows.
    return TabPlumbing::lazy(lblRunTimes, [this] {
        auto *made = new QLabel(this);
        // Measures "Elapsed 99:59, about 99:59 left": 1 of 2 ended makes the time left equal the
        // working time.
        made->setMinimumWidth(made->fontMetrics().horizontalAdvance(timesText(5999000, 5999000, 1, 2)));
        return made;
    });
}

QPushButton *RunProgress::getBtnCancel()
{
    return TabPlumbing::lazy(btnCancel, [this] {
        auto *made = new QPushButton(QStringLiteral("Cancel"), this);
        made->setEnabled(false);
        connect(made, &QPushButton::clicked, this, &RunProgress::cancelPressed);
        return made;
    });
}
