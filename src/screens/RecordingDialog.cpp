/*
 * Runs a modeless progress dialog whose owner drives it from outside, and hands the user's choices
 * back as signals. setProgress stores the speaker and the highest percentage reported, and
 * showSweep turns these with the time elapsed into the bar's value. A timer calls showTime, and
 * through it showSweep, so the display moves on between the owner's calls.
 */
#include "RecordingDialog.h"

#include "measurement/SweepProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

RecordingDialog::RecordingDialog(int totalSeconds, QWidget *parent) : QDialog(parent), totalSeconds(totalSeconds)
{
    setWindowTitle(QStringLiteral("Recording the sweeps"));
    setModal(false);
    auto *box = new QVBoxLayout(this);
    box->addWidget(getLblSpeaker());
    box->addWidget(getPrgSweep());
    box->addWidget(getLblTime());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(getBtnContinue());
    buttons->addWidget(getBtnCancel());
    box->addLayout(buttons);
    elapsed.start();
    clock.setInterval(250);
    connect(&clock, &QTimer::timeout, this, &RecordingDialog::showTime);
    clock.start();
    showTime();
}

QLabel *RecordingDialog::getLblSpeaker()
{
    if (!lblSpeaker)
        lblSpeaker = new QLabel(QStringLiteral("Starting the recorder"));
    return lblSpeaker;
}

QProgressBar *RecordingDialog::getPrgSweep()
{
    if (!prgSweep) {
        prgSweep = new QProgressBar;
        prgSweep->setRange(0, 100);
        prgSweep->setValue(0);
    }
    return prgSweep;
}

QLabel *RecordingDialog::getLblTime()
{
    if (!lblTime)
        lblTime = new QLabel;
    return lblTime;
}

QPushButton *RecordingDialog::getBtnCancel()
{
    if (!btnCancel) {
        btnCancel = new QPushButton(QStringLiteral("Cancel"));
        connect(btnCancel, &QPushButton::clicked, this, &RecordingDialog::reject);
    }
    return btnCancel;
}

QPushButton *RecordingDialog::getBtnContinue()
{
    if (!btnContinue) {
        btnContinue = new QPushButton(QStringLiteral("Continue"));
        btnContinue->setVisible(false);
        connect(btnContinue, &QPushButton::clicked, this, [this] {
            // A second click finds waiting already cleared, so continueRequested goes out once for
            // each prompt.
            if (!waiting)
                return;
            waiting = false;
            getBtnContinue()->setVisible(false);
            emit continueRequested();
        });
    }
    return btnContinue;
}

void RecordingDialog::askToContinue(const QString &prompt)
{
    waiting = true;
    clock.stop();
    // With measuring empty, showSweep leaves the bar alone, and the next setProgress starts its
    // speaker afresh even if it is the same one as before.
    measuring.reset();
    getLblSpeaker()->setText(prompt);
    // Nothing plays while the microphone is moved.
    getPrgSweep()->setVisible(false);
    getLblTime()->setVisible(false);
    getBtnContinue()->setVisible(true);
    getBtnContinue()->setDefault(true);
    getBtnContinue()->setFocus();
}

void RecordingDialog::startPosition(const QString &title)
{
    setWindowTitle(title);
    getLblSpeaker()->setText(QStringLiteral("Starting the recorder"));
    getPrgSweep()->setValue(0);
    getPrgSweep()->setVisible(true);
    getLblTime()->setVisible(true);
    elapsed.start();
    clock.start();
    showTime();
}

void RecordingDialog::showCombining()
{
    clock.stop();
    measuring.reset();
    getBtnCancel()->setEnabled(false);
    getLblSpeaker()->setText(QStringLiteral("Combining the positions"));
    getPrgSweep()->setValue(100);
}

void RecordingDialog::setProgress(ToolFolder::Speaker speaker, int percent)
{
    if (!measuring || *measuring != speaker) {
        measuring = speaker;
        speakerRunning.start();
        recorderPercent.reset();
    }
    // The percentage never falls within one speaker: after 40, a report of 35 leaves 40. A
    // negative value changes nothing.
    if (percent >= 0)
        recorderPercent = std::max(recorderPercent.value_or(0), percent);
    getLblSpeaker()->setText(
        QStringLiteral("Measuring the %1 speaker")
            .arg(speaker == ToolFolder::Speaker::left ? QStringLiteral("left") : QStringLiteral("right")));
    showSweep();
}

void RecordingDialog::showSweep()
{
    if (!measuring)
        return;
    // Each speaker gets half of the total, so 25 s gives 12 s by integer division. The lower bound
    // keeps a total of 0 or 1 from giving a length of zero.
    getPrgSweep()->setValue(
        SweepProgress::shownPercent(recorderPercent, speakerRunning.elapsed(), std::max(1, totalSeconds / 2)));
}

void RecordingDialog::showTime()
{
    const qint64 seconds = elapsed.elapsed() / 1000;
    getLblTime()->setText(QStringLiteral("%1 s of about %2 s").arg(seconds).arg(totalSeconds));
    showSweep();
}

void RecordingDialog::reject()
{
    // The disabled button doubles as the mark that it is too late to cancel: either a cancel was
    // already asked for or the positions are being combined. Escape and closing the window come
    // through here as well.
    if (!getBtnCancel()->isEnabled())
        return;
    getBtnCancel()->setEnabled(false);
    getBtnContinue()->setVisible(false);
    // Waiting between positions, no recorder runs to be stopped.
    if (!waiting)
        getLblSpeaker()->setText(QStringLiteral("Stopping the recorder"));
    waiting = false;
    // The base class's reject is not called, so the dialog stays open until finish() closes it.
    emit cancelRequested();
}

void RecordingDialog::finish()
{
    clock.stop();
    QDialog::done(QDialog::Accepted);
    deleteLater();
}
