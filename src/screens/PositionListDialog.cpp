/*
 * Lists the recorded positions of one rate with tick boxes and emits the ticked numbers for
 * combining. A change of rate runs showPositions(), which rebuilds the list, and a change of a
 * tick runs updateButton(), which allows Combine only while something is ticked. The dialog writes
 * nothing itself: combineRequested carries the rate and the numbers out.
 */
#include "PositionListDialog.h"

#include "measurement/RecordingPair.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString positionLine(const PositionCombination::Position &position, bool withDate)
{
    const auto time = [withDate](const std::optional<QDateTime> &at) {
        return at ? RecordingPair::timeText(*at, withDate) : QStringLiteral("missing");
    };
    // The number goes in by its own arg() and the two times together in one call, so text from one
    // time is not searched for place markers by the other.
    return QStringLiteral("Position %1: left %2, right %3")
        .arg(position.number)
        .arg(time(position.left), time(position.right));
}

} // namespace

PositionListDialog::PositionListDialog(QString root, const QString &rate, QWidget *parent)
    : QDialog(parent), root(std::move(root))
{
    setWindowTitle(QStringLiteral("Combine Positions"));
    // The parameter has been moved from by now, so the member is read through this->.
    ratesWithPositions = PositionCombination::ratesWithPositions(this->root);
    auto *box = new QVBoxLayout(this);
    auto *rateRow = new QHBoxLayout;
    rateRow->addWidget(new QLabel(QStringLiteral("Sampling Rate")));
    rateRow->addWidget(getCboRate());
    rateRow->addStretch(1);
    box->addLayout(rateRow);
    box->addWidget(getLstPositions());
    box->addWidget(getLblNote());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(getBtnCombine());
    buttons->addWidget(getBtnCancel());
    box->addLayout(buttons);
    getCboRate()->addItems(ratesWithPositions);
    if (const int at = getCboRate()->findText(rate); at >= 0)
        getCboRate()->setCurrentIndex(at);
    // Connected only after the box is filled and the rate chosen, so the list is built once, by
    // the call below, and not for each step of the set-up.
    connect(getCboRate(), &QComboBox::currentIndexChanged, this, &PositionListDialog::showPositions);
    showPositions();
}

QComboBox *PositionListDialog::getCboRate()
{
    if (!cboRate)
        cboRate = new QComboBox;
    return cboRate;
}

QListWidget *PositionListDialog::getLstPositions()
{
    if (!lstPositions) {
        lstPositions = new QListWidget;
        connect(lstPositions, &QListWidget::itemChanged, this, &PositionListDialog::updateButton);
    }
    return lstPositions;
}

QLabel *PositionListDialog::getLblNote()
{
    if (!lblNote) {
        lblNote = new QLabel;
        lblNote->setWordWrap(true);
    }
    return lblNote;
}

QPushButton *PositionListDialog::getBtnCombine()
{
    if (!btnCombine) {
        btnCombine = new QPushButton(QStringLiteral("Combine"));
        btnCombine->setDefault(true);
        connect(btnCombine, &QPushButton::clicked, this, [this] {
            // The ticks are read again at the click, so an empty choice is never sent, even if the
            // button was still enabled.
            const QList<int> positions = chosen();
            if (positions.isEmpty())
                return;
            // The signal goes out before accept(), while the dialog is still open.
            emit combineRequested(rate(), positions);
            accept();
        });
    }
    return btnCombine;
}

QPushButton *PositionListDialog::getBtnCancel()
{
    if (!btnCancel) {
        btnCancel = new QPushButton(QStringLiteral("Cancel"));
        connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    return btnCancel;
}

// Empty before the box is made, and also while no rate has positions.
QString PositionListDialog::rate() const
{
    return cboRate ? cboRate->currentText() : QString();
}

QList<int> PositionListDialog::chosen() const
{
    // Numbers come in list order, as the row's user data holds them; before the list is made the
    // result is empty.
    QList<int> positions;
    for (int row = 0; lstPositions && row < lstPositions->count(); ++row) {
        const QListWidgetItem *item = lstPositions->item(row);
        if (item->checkState() == Qt::Checked)
            positions << item->data(Qt::UserRole).toInt();
    }
    return positions;
}

void PositionListDialog::showPositions()
{
    // Filling the list would report itemChanged for its items and run updateButton() on a
    // half-built list; the signals are held back and the button is updated once at the end.
    const QSignalBlocker quiet(getLstPositions());
    getLstPositions()->clear();
    const QList<PositionCombination::Position> positions = PositionCombination::present(root, rate());
    // Dates only when the files span more than one day.
    QDate firstDay;
    bool severalDays = false;
    for (const auto &position : positions) {
        for (const auto &time : {position.left, position.right}) {
            if (!time)
                continue;
            if (!firstDay.isValid())
                firstDay = time->date();
            // Days are compared with the first one found, so two files from either side of
            // midnight already bring the dates in.
            severalDays = severalDays || time->date() != firstDay;
        }
    }
    for (const auto &position : positions) {
        auto *item = new QListWidgetItem(positionLine(position, severalDays), getLstPositions());
        item->setData(Qt::UserRole, position.number);
        // A position with one speaker missing cannot be combined.
        item->setFlags(position.isComplete() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
        // An item shows a tick box only once it has a check state, so unticked rows are given one
        // too.
        item->setCheckState(position.latestSession ? Qt::Checked : Qt::Unchecked);
    }
    getLblNote()->setText(
        positions.isEmpty()
            ? QStringLiteral("No microphone positions are recorded yet")
            : QStringLiteral("The positions of the latest recording are ticked; untick a spoiled position, or tick "
                             "older ones to include them. The first ticked position is the design spot: the "
                             "combination keeps its timing"));
    updateButton();
}

void PositionListDialog::updateButton()
{
    getBtnCombine()->setEnabled(!chosen().isEmpty());
}
