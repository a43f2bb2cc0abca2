#pragma once

#include "ResultsComputation.h"

#include <QString>

// The Results tab's curves as CSV for other tools: a comment line naming the
// smoothing ("# smoothing: 1/6 octave"), then one row per display
// frequency, the measured responses and the target, then the corrected
// responses of `filters` (name parts, in the order given), then, when the rate
// has recordings at microphone positions, each position's measured pair
// ("left_p1_measured_db") and each filter's prediction at each position
// ("left_p1_SOFT_db"), then the filters' responses measured through them
// ("left_SOFT_through_db"). Numbers carry four
// decimals and a "." whatever the user's locale; a curve that could not be
// computed leaves its cells empty.
class ResultsCsv {
public:
    static QString text(const ResultsComputation::Results &results, const QStringList &filters);
};
