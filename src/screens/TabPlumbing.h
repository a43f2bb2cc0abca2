#pragma once

#include <QMargins>
#include <Qt>

class QComboBox;
class QGridLayout;
class QWidget;

// What every tab builds the same way: its grid cells, its list of rates and
// its lazily created controls.
class TabPlumbing {
public:
    // Where a control sits on a tab's grid. A cell with margins holds its
    // control inside a small layout of its own, because a grid has no
    // per-cell margins.
    struct Cell {
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        int columnSpan = 1;
        QMargins margins = {};
        Qt::Alignment anchor = {};
    };

    static void place(QGridLayout *grid, QWidget *widget, const Cell &cell);

    // The four rates in their fixed order, replacing whatever the list held.
    static void initializeSamplingRates(QComboBox *rates);

    // The body of a lazy getter: the first call makes the control with
    // `make` (which also wires it), later calls return the same control.
    template <typename Control, typename Make> static Control *lazy(Control *&field, Make &&make)
    {
        if (!field)
            field = make();
        return field;
    }
};
