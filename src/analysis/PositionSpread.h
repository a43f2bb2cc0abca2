#pragma once

#include "ResultsComputation.h"

#include <QList>
#include <QVector>

// How a response holds across the microphone positions. A correction that
// flattens one spot can spoil another a head's width away; these figures say
// how much, in the same terms as the single-position figure. A speaker's
// deviation at a position is the standard deviation of its curve there from
// the target over 30 Hz to 16 kHz, level removed, at the chosen smoothing;
// a position's deviation is the mean of those of the speakers on show
// measured there. The figures are the mean of the positions' deviations and
// the largest of them, the worst position's.
class PositionSpread {
public:
    struct Figures {
        int positions = 0;
        double mean = 0.0;
        double worst = 0.0;
        int worstPosition = 0;
    };

    // The range of the curves at each display frequency, for shading.
    struct Band {
        QVector<double> low;
        QVector<double> high;
    };

    // One list of curves per speaker on show.
    static Figures figures(const QList<QVector<ResultsComputation::PositionCurve>> &speakers);
    // Empty when there are no curves; as long as the shortest curve otherwise.
    static Band band(const QVector<ResultsComputation::PositionCurve> &curves);
    // "soft: ±1.1 dB over 5 positions, worst position 1.6 dB"
    static QString text(const QString &what, const Figures &figures);
};
