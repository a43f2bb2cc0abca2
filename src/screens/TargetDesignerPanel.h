#pragma once

#include "target/TargetNames.h"

#include <QString>
#include <QWidget>

class Options;
class QLabel;
class QPushButton;
class TargetDesigner;
class TargetLoader;

// The Target Designer tab: the graph editor above the preset row, and a row
// with the readout under the pointer, the tab's status line and the import
// and export of the curve as DRC's points file. It starts with the curve kept
// in the settings, or with the Flat preset when there is none, so the
// settings always hold a curve once the tab exists.
class TargetDesignerPanel : public QWidget {
    Q_OBJECT

public:
    // Exported files are DRC's points file for this rate; the filter runs
    // write their own for each run's rate.
    static constexpr int exportRate = 44100;

    explicit TargetDesignerPanel(Options &options, QWidget *parent = nullptr);

    TargetDesigner *getTargetDesigner();
    TargetLoader *getTargetLoader();
    QLabel *getLblPointer();
    QLabel *getLblStatus();
    QPushButton *getBtnImportPoints();
    QPushButton *getBtnExportPoints();

    // Shows a fresh copy of the preset, replacing the current curve and any edits.
    void drawTarget(TargetNames name);

    // Replace the curve by the points file at `path`, or keep it and say why.
    void importPoints(const QString &path);
    // Write the curve to `path`; an older file there stays unless the new one is whole.
    void exportPoints(const QString &path);

private:
    void initialize();
    QWidget *getPnlPointsFile();
    void importClicked();
    void exportClicked();
    void showStatus(const QString &text);

    TargetDesigner *targetDesigner = nullptr;
    TargetLoader *targetLoader = nullptr;
    QWidget *pnlPointsFile = nullptr;
    QLabel *lblPointer = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnImportPoints = nullptr;
    QPushButton *btnExportPoints = nullptr;
    Options &options;
};
