#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

class Options;
class QComboBox;
class QLabel;
class QPushButton;
class UseFilterWindow;

// A filter tab's "Use This Filter…" after a run: a chooser of the filters the
// run made and the button that opens their set-ups in a window of their own.
// Hidden until a run has made a filter.
class UseFilterAction : public QWidget {
    Q_OBJECT

public:
    explicit UseFilterAction(Options &options, QWidget *parent = nullptr);

    // Offers those of `rate`'s filters `names` ("SOFT") whose WAV files were
    // written at or after `since`: the ones a run that started then made.
    // Their records get their headroom lines; what could not be recorded
    // comes back in words, one line each.
    QStringList offer(const QString &rate, const QStringList &names, const QDateTime &since);
    // The tab's status line followed by `failures`, when there are any.
    static void appendFailures(QLabel *status, const QStringList &failures);

    QComboBox *getCboFilter() const { return cboFilter; }
    QPushButton *getBtnUseFilter() const { return btnUseFilter; }
    // The window of the last press; none before the first.
    UseFilterWindow *window() const { return useFilter; }

private:
    void open();

    Options &options;
    QString rate;
    QComboBox *cboFilter = nullptr;
    QPushButton *btnUseFilter = nullptr;
    UseFilterWindow *useFilter = nullptr;
};
