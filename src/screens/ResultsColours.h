#pragma once

#include <QColor>
#include <QString>

// The Results tab's colours: each channel its own family, blues on the left
// and reds on the right, so the side of a curve is seen at a glance; within a
// family the measurement is darkest and each filter has a shade of its own.
// The line style says what a curve is: solid measured, dashed a filter's
// prediction, dotted a filter's own response, dash-dot a target.
class ResultsColours {
public:
    enum class Side { left, right };

    static QColor measured(Side side);
    // A standard type by its name part (SOFT), or the `customIndex`-th custom filter.
    static QColor filter(Side side, const QString &name, int customIndex);
    static QColor target();
};
