#include "PositionSpread.h"

#include <algorithm>

PositionSpread::Figures PositionSpread::figures(const QVector<ResultsComputation::PositionCurve> &curves)
{
    Figures made;
    double sum = 0.0;
    for (const ResultsComputation::PositionCurve &curve : curves) {
        const double deviation = curve.deviation.standardDeviation;
        sum += deviation;
        if (made.positions == 0 || deviation > made.worst) {
            made.worst = deviation;
            made.worstPosition = curve.position;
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

QString PositionSpread::text(const QString &what, const QString &channel, const Figures &figures)
{
    const QString count =
        figures.positions == 1 ? QStringLiteral("1 position") : QStringLiteral("%1 positions").arg(figures.positions);
    return QStringLiteral("%1, %2: \u00B1%3 dB over %4, worst position %5 dB")
        .arg(what, channel, QString::number(figures.mean, 'f', 1), count, QString::number(figures.worst, 'f', 1));
}
