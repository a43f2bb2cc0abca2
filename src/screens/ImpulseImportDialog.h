#pragma once

#include "tools/ToolFolder.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks which file to import and where it goes: the speaker (for a mono
// file), the position or the main recording, and the rate. Only the choice
// is made here; the import itself and every message about the file are the
// core's and the tab's status line's.
class ImpulseImportDialog : public QDialog {
    Q_OBJECT

public:
    // `rate` is preselected; empty selects the first rate.
    ImpulseImportDialog(const QString &rate, QWidget *parent = nullptr);

    QLineEdit *getTxtFile() const { return txtFile; }
    QComboBox *getCboSpeaker() const { return cboSpeaker; }
    // "Main recording", then "Position 1" to "Position 9".
    QComboBox *getCboPosition() const { return cboPosition; }
    QComboBox *getCboRate() const { return cboRate; }
    QPushButton *getBtnImport() const { return btnImport; }
    // What the chosen file is, once it is chosen.
    QLabel *getLblAbout() const { return lblAbout; }

    QString file() const;
    ToolFolder::Speaker speaker() const;
    // 0 for the main recording.
    int position() const;
    QString rate() const;

private:
    void browse();
    // Says what the chosen file is; a stereo file leaves no speaker to choose.
    void describeFile();

    QLineEdit *txtFile = nullptr;
    QComboBox *cboSpeaker = nullptr;
    QComboBox *cboPosition = nullptr;
    QComboBox *cboRate = nullptr;
    QPushButton *btnImport = nullptr;
    QLabel *lblAbout = nullptr;
};
