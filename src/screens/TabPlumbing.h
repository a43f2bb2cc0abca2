#pragma once

#include <QMargins>
#include <QString>
#include <Qt>
#include <optional>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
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

    // Why a filter tab cannot run at `rate`, or nothing when both of its
    // impulse files are in the tool folder.
    static std::optional<QString> missingRecordings(const std::optional<QString> &toolFolder, const QString &rate);
    // The tool folder or its sample folder when it is there but cannot be
    // read, named with its path; recording again would not help then.
    static std::optional<QString> unreadableToolFolder(const QString &toolFolder);

    // Shows when the two recordings of `rate` were made on `times`, and
    // gives a warning for the status line when they are not one session's;
    // a run still goes ahead with them.
    static std::optional<QString> showRecordings(QLabel *times, const std::optional<QString> &toolFolder,
                                                 const QString &rate);

    // Leaves no button of an exclusive group checked.
    static void clearSelection(QButtonGroup *group);
    // Selects `rate` in a tab's list of rates, when the list holds it.
    static void selectRate(QComboBox *rates, const QString &rate);

    // A tab's "Status:" line. It wraps inside its tab and asks for no width
    // of its own, so a long failure text never widens the window.
    static QLabel *newStatusLabel(QWidget *tab);
    // A run's words on a status line: "Status: " and `text`.
    static void showStatus(QLabel *status, const QString &text);
    // Why a filter tab cannot run, on its status line; with no reason, a
    // reason shown earlier goes, and a run's last words stay.
    static void showReason(QLabel *status, const std::optional<QString> &reason);

    // The body of a lazy getter: the first call makes the control with
    // `make` (which also wires it), later calls return the same control.
    template <typename Control, typename Make> static Control *lazy(Control *&field, Make &&make)
    {
        if (!field)
            field = make();
        return field;
    }
};
