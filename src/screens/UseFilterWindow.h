#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class Options;

// "Use This Filter…": a small window of its own, beside the main one, that
// writes the convolver set-ups for one filter and says for each file where it
// lies and what to do with it. Failures land on its status line in words.
class UseFilterWindow : public QWidget {
    Q_OBJECT

public:
    explicit UseFilterWindow(Options &options, QWidget *parent = nullptr);

    // Shows the window for `rate`'s filter `name` ("SOFT") and writes its
    // set-ups. With `others` (names of the same rate) the window also offers
    // those, and writes a filter's set-ups when it is chosen.
    void useFilter(const QString &rate, const QString &name, const QStringList &others = {});

    QComboBox *getCboFilter() const { return cboFilter; }

    QLabel *getLblFilter() const { return lblFilter; }
    QTextBrowser *getTxtSetups() const { return txtSetups; }
    QPushButton *getBtnWrite() const { return btnWrite; }
    QLabel *getLblStatus() const { return lblStatus; }

private:
    void writeSetups();

    Options &options;
    QString rate;
    QString name;
    QComboBox *cboFilter = nullptr;
    QLabel *lblFilter = nullptr;
    QTextBrowser *txtSetups = nullptr;
    QPushButton *btnWrite = nullptr;
    QLabel *lblStatus = nullptr;
};
