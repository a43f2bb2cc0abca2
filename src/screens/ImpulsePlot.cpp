#include "ImpulsePlot.h"

#include <QValueAxis>

#include <cmath>

namespace {
// The dB view shows this much below the loudest sample; anything quieter
// (exact zeros included) sits on the floor instead of at minus infinity.
constexpr double decibelSpan = 80.0;
// Exact zeros are drawn here, far below any view, since a series cannot take minus infinity.
constexpr double floorDecibels = -400.0;

// Labels every this many ms or dB, counted from the peak and from 0 dB.
constexpr double timeStepMs = 5.0;
constexpr double decibelStep = 20.0;
// About this many linear steps over the whole height.
constexpr double linearSteps = 6.0;

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least `value`.
double roundStep(double value)
{
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (factor * power >= value)
            return factor * power;
    }
    return 10.0 * power;
}

QValueAxis *makeTimeAxis()
{
    auto *axis = new QValueAxis;
    axis->setTitleText(QStringLiteral("Time from peak (ms)"));
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(timeStepMs);
    axis->setRange(-5.0, 50.0);
    return axis;
}

QValueAxis *makeAmplitudeAxis()
{
    auto *axis = new QValueAxis;
    axis->setTitleText(QStringLiteral("Amplitude"));
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(0.5);
    axis->setRange(-1.0, 1.0);
    return axis;
}
} // namespace

ImpulsePlot::ImpulsePlot(QWidget *parent) : ImpulsePlot(makeTimeAxis(), makeAmplitudeAxis(), parent) {}

ImpulsePlot::ImpulsePlot(QValueAxis *times, QValueAxis *amplitudes, QWidget *parent)
    : CurvePlot(times, amplitudes, parent), msAxis(times)
{
}

void ImpulsePlot::setTimeRange(double fromMs, double toMs)
{
    msAxis->setRange(fromMs, toMs);
    fitVerticalAxis();
}

void ImpulsePlot::setScale(Scale newScale)
{
    if (newScale == amplitudeScale)
        return;
    amplitudeScale = newScale;
    valueAxis()->setTitleText(newScale == Scale::linear ? QStringLiteral("Amplitude")
                                                        : QStringLiteral("Amplitude (dB)"));
    redrawCurves();
}

QVector<QPointF> ImpulsePlot::drawnPoints(const QVector<QPointF> &points) const
{
    if (amplitudeScale == Scale::linear)
        return points;
    QVector<QPointF> drawn;
    drawn.reserve(points.size());
    for (const QPointF &point : points) {
        const double magnitude = std::abs(point.y());
        drawn.append({point.x(), magnitude > 0 ? 20.0 * std::log10(magnitude) : floorDecibels});
    }
    return drawn;
}

QString ImpulsePlot::readout(QPointF value) const
{
    const QString unit = amplitudeScale == Scale::decibel ? QStringLiteral(" dB") : QString();
    return QString::number(value.x(), 'f', 2) + QStringLiteral(" ms, ") +
           QString::number(value.y(), amplitudeScale == Scale::decibel ? 'f' : 'g',
                           amplitudeScale == Scale::decibel ? 1 : 3) +
           unit;
}

std::pair<double, double> ImpulsePlot::verticalRange(double low, double high) const
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return amplitudeScale == Scale::linear ? std::pair{-1.0, 1.0} : std::pair{-decibelSpan, 0.0};
    if (amplitudeScale == Scale::decibel) {
        const double top = std::ceil(high / 10.0) * 10.0;
        return {top - decibelSpan, top};
    }
    // Symmetric about zero so the sign of the first swing reads at a glance.
    const double reach = std::max(std::abs(low), std::abs(high));
    return reach > 0 ? std::pair{-1.05 * reach, 1.05 * reach} : std::pair{-1.0, 1.0};
}

bool ImpulsePlot::countsForFit(QPointF point) const
{
    return point.x() >= msAxis->min() && point.x() <= msAxis->max();
}

void ImpulsePlot::verticalRangeFitted(double from, double to)
{
    // Labels on round values from zero out, rather than on the fitted ends.
    valueAxis()->setTickInterval(amplitudeScale == Scale::decibel ? decibelStep : roundStep((to - from) / linearSteps));
}
