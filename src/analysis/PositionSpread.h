#pragma once

#include "ResultsComputation.h"

#include <QVector>

// How a response holds across the microphone positions of one channel. A
// correction that flattens one spot can spoil another a head's width away;
// these figures say how much, in the same terms as the single-position
// figure: each position's deviation is the standard deviation of its curve
// from the target over 30 Hz to 16 kHz, level removed, at the chosen
// smoothing. The figures are the mean of those over the positions and the
// largest of them.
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

    static Figures figures(const QVector<ResultsComputation::PositionCurve> &curves);
    // Empty when there are no curves; as long as the shortest curve otherwise.
    static Band band(const QVector<ResultsComputation::PositionCurve> &curves);
    // "soft, left: ±1.1 dB over 5 positions, worst position 1.6 dB"
    static QString text(const QString &what, const QString &channel, const Figures &figures);
};
