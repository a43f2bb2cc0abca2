/*
 * Condenses the curves measured at each microphone position into summary figures, a range for
 * shading and a line of text. The figures are averaged in two stages, first over the speakers
 * within a position, then over the positions.
 */
#include "PositionSpread.h"

#include <algorithm>
#include <map>

PositionSpread::Figures PositionSpread::figures(const QList<QVector<ResultsComputation::PositionCurve>> &speakers)
{
    // Each position's sum of deviations and how many speakers gave one, in position order.
    std::map<int, std::pair<double, int>> byPosition;
    for (const QVector<ResultsComputation::PositionCurve> &curves : speakers) {
        for (const ResultsComputation::PositionCurve &curve : curves) {
            auto &[sum, count] = byPosition[curve.position];
            sum += curve.deviation.standardDeviation;
            ++count;
        }
    }
    Figures made;
    double sum = 0.0;
    // Each position weighs the same however many speakers were measured there: deviations 1.0 and
    // 2.0 at position 1 and 1.8 at position 2 give 1.5 and 1.8, so the mean is 1.65, not 1.6.
    for (const auto &[position, deviations] : byPosition) {
        const double deviation = deviations.first / deviations.second;
        sum += deviation;
        // The first position is taken even at deviation 0; on a tie the lower position number
        // stays, as the map runs in ascending order.
        if (made.positions == 0 || deviation > made.worst) {
            made.worst = deviation;
            made.worstPosition = position;
        }
        ++made.positions;
    }
    if (made.positions > 0)
        made.mean = sum / made.positions;
    return made;
}

PositionSpread::Band PositionSpread::band(const QVector<ResultsComputation::PositionCurve> &curves)
{
    Band made;
    if (curves.isEmpty())
        return made;
    qsizetype length = curves.front().decibels.size();
    for (const ResultsComputation::PositionCurve &curve : curves)
        length = std::min(length, curve.decibels.size());
    // Cutting to the shortest length keeps the index below inside every curve.
    made.low = curves.front().decibels.first(length);
    made.high = made.low;
    for (const ResultsComputation::PositionCurve &curve : curves) {
        for (qsizetype i = 0; i < length; ++i) {
            made.low[i] = std::min(made.low[i], curve.decibels[i]);
            made.high[i] = std::max(made.high[i], curve.decibels[i]);
        }
    }
    return made;
}

QString PositionSpread::text(const QString &what, const Figures &figures)
{
    const QString count =
        figures.positions == 1 ? QStringLiteral("1 position") : QStringLiteral("%1 positions").arg(figures.positions);
    return QStringLiteral("%1: \u00B1%2 dB over %3, worst position %4 dB")
        .arg(what, QString::number(figures.mean, 'f', 1), count, QString::number(figures.worst, 'f', 1));
}
