#pragma once

#include "target/TargetNames.h"

#include <QWidget>

class Options;
class TargetDesigner;
class TargetLoader;

// The Target Designer tab: the graph editor above the preset row. It starts
// with the curve kept in the settings, or with the Flat preset when there is
// none, so the settings always hold a curve once the tab exists.
class TargetDesignerPanel : public QWidget {
    Q_OBJECT

public:
    explicit TargetDesignerPanel(Options &options, QWidget *parent = nullptr);

    TargetDesigner *getTargetDesigner();
    TargetLoader *getTargetLoader();

    // Shows a fresh copy of the preset, replacing the current curve and any edits.
    void drawTarget(TargetNames name);

private:
    void initialize();

    TargetDesigner *targetDesigner = nullptr;
    TargetLoader *targetLoader = nullptr;
    Options &options;
};
