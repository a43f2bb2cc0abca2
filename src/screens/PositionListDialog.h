#pragma once

#include "analysis/PositionCombination.h"

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// "Combine Positions": the microphone positions one rate's sample folder
// holds, each with its recording times and a tick box, the latest session's
// ticked, so that stale files and a spoiled position can be left out before
// the pair the filters use is written from the rest.
class PositionListDialog : public QDialog {
    Q_OBJECT

public:
    // `root` is the tool folder; `rate` the rate shown first when it has positions.
    PositionListDialog(QString root, const QString &rate, QWidget *parent = nullptr);

    QComboBox *getCboRate();
    QListWidget *getLstPositions();
    QLabel *getLblNote();
    QPushButton *getBtnCombine();
    QPushButton *getBtnCancel();

    // The rates with at least one position file, in their usual order.
    QStringList rates() const { return ratesWithPositions; }
    QString rate() const;
    // The ticked positions, by number.
    QList<int> chosen() const;

signals:
    void combineRequested(const QString &rate, const QList<int> &positions);

private:
    void showPositions();
    void updateButton();

    QString root;
    QStringList ratesWithPositions;
    QComboBox *cboRate = nullptr;
    QListWidget *lstPositions = nullptr;
    QLabel *lblNote = nullptr;
    QPushButton *btnCombine = nullptr;
    QPushButton *btnCancel = nullptr;
};
