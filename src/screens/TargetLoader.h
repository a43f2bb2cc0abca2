#pragma once

#include "target/TargetNames.h"

#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QRadioButton;
class TargetDesignerPanel;

// The row under the target graph: "Load Target: " and one radio button per
// preset. Every click, also on the button already selected, draws a fresh
// copy of that preset and so throws away any edits.
class TargetLoader : public QWidget {
    Q_OBJECT

public:
    explicit TargetLoader(TargetDesignerPanel &parent);

    // Clicks the preset's button from the program, exactly as a user would.
    void setSelectedTarget(TargetNames name);
    // Leaves no preset selected: the curve shown is no longer any of them.
    void clearSelection();

    // The label shown for a preset, "B&K" meaning a literal ampersand.
    static QString labelOf(TargetNames name);

    QLabel *getLblLoadTarget();
    QButtonGroup *getBtnGrpTarget();
    QRadioButton *getRdoFlat();
    QRadioButton *getRdoBK();
    QRadioButton *getRdoBK2();
    QRadioButton *getRdoBK3();
    QRadioButton *getRdoDeepTilt();
    QRadioButton *getRdoDeepTilt2();
    QRadioButton *getRdo(TargetNames name);

private:
    void initialize();
    QRadioButton *createRadioButton(TargetNames name);

    QLabel *lblLoadTarget = nullptr;
    QButtonGroup *btnGrpTarget = nullptr;
    QRadioButton *rdoFlat = nullptr;
    QRadioButton *rdoBK = nullptr;
    QRadioButton *rdoBK2 = nullptr;
    QRadioButton *rdoBK3 = nullptr;
    QRadioButton *rdoDeepTilt = nullptr;
    QRadioButton *rdoDeepTilt2 = nullptr;
    TargetDesignerPanel &targetDesignerPanel;
};
