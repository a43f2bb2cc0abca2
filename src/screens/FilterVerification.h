#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QPushButton;

// "Measure Through Filter" and its filter chooser on the Record Sweep tab:
// the finished filters of the rate chosen, so the room can be measured again
// with a correction in the playback path and compared with what Results
// predicts for it.
class FilterVerification : public QWidget {
    Q_OBJECT

public:
    explicit FilterVerification(QWidget *parent = nullptr);

    QComboBox *getCboFilter() const { return cboFilter; }
    QPushButton *getBtnMeasure() const { return btnMeasure; }

    // Offers the filters of `rate` in the tool folder `root` (none without a
    // folder or a rate), keeping the one chosen where it is still there; the
    // button works only when `allowed` and a filter is offered.
    void refresh(const QString &root, const QString &rate, bool allowed);
    // The name part of the filter chosen ("SOFT"); empty for none.
    QString chosenFilter() const;

signals:
    void measureRequested(const QString &filterName);

private:
    QComboBox *cboFilter;
    QPushButton *btnMeasure;
};
