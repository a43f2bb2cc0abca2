/*
 * Supplies the axes of a response plot and the rules for fitting its levels and wording its
 * readout. Points outside the frequency band are left out of the fit, and the low and high levels
 * become axis limits on whole steps.
 */
#include "FrequencyResponsePlot.h"

#include <QLogValueAxis>
#include <QValueAxis>

#include <cmath>

namespace {
constexpr double lowestFrequency = 20.0;
constexpr double highestFrequency = 20000.0;
// Fitting snaps to whole steps of this many dB and never shows less than
// the minimum span, so a flat curve does not fill the plot with noise.
constexpr double levelStep = 5.0;
constexpr double minimumSpan = 30.0;
// Deep notches would squash everything else; the view stops this far below the top.
constexpr double maximumSpan = 90.0;

QLogValueAxis *makeFrequencyAxis()
{
    auto *axis = new QLogValueAxis;
    axis->setBase(10.0);
    axis->setRange(lowestFrequency, highestFrequency);
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setMinorTickCount(8);
    axis->setTitleText(QStringLiteral("Frequency (Hz)"));
    return axis;
}

QValueAxis *makeLevelAxis()
{
    auto *axis = new QValueAxis;
    axis->setTitleText(QStringLiteral("Level (dB)"));
    axis->setLabelFormat(QStringLiteral("%.0f"));
    // Dynamic ticks count from the anchor, so they stay on multiples of 10 dB even when the fitted
    // limits are, say, -25 and 5.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(10.0);
    axis->setRange(-minimumSpan / 2, minimumSpan / 2);
    return axis;
}
} // namespace

// Delegates so that one frequency axis reaches both the base class and logAxis, which keeps its
// exact type.
FrequencyResponsePlot::FrequencyResponsePlot(QWidget *parent)
    : FrequencyResponsePlot(makeFrequencyAxis(), makeLevelAxis(), parent)
{
}

FrequencyResponsePlot::FrequencyResponsePlot(QLogValueAxis *frequencies, QValueAxis *levels, QWidget *parent)
    : CurvePlot(frequencies, levels, parent), logAxis(frequencies)
{
}

QString FrequencyResponsePlot::readoutFor(QPointF value)
{
    const QString frequency = value.x() >= 1000.0 ? QString::number(value.x() / 1000.0, 'f', 2) + QStringLiteral(" kHz")
                                                  : QString::number(value.x(), 'f', 1) + QStringLiteral(" Hz");
    return frequency + QStringLiteral(", ") + QString::number(value.y(), 'f', 1) + QStringLiteral(" dB");
}

std::pair<double, double> FrequencyResponsePlot::verticalRange(double low, double high) const
{
    // Infinity or NaN would pass through the rounding below into the axis, so the default range is
    // given instead.
    if (!std::isfinite(low) || !std::isfinite(high))
        return {-minimumSpan / 2, minimumSpan / 2};
    double top = std::ceil(high / levelStep) * levelStep;
    double bottom = std::floor(low / levelStep) * levelStep;
    // Levels from -118 to 3 round outward to -120 and 5; the bottom then rises to -85, which keeps
    // the peak and cuts the notch.
    bottom = std::max(bottom, top - maximumSpan);
    if (top - bottom < minimumSpan) {
        // Levels from -2 to 3 round to -5 and 5, so the middle is 0 and the range -15 to 15. The
        // limits stay on whole steps only while half the minimum span is a multiple of the step.
        const double middle = std::round((top + bottom) / 2 / levelStep) * levelStep;
        top = middle + minimumSpan / 2;
        bottom = middle - minimumSpan / 2;
    }
    return {bottom, top};
}

bool FrequencyResponsePlot::countsForFit(QPointF point) const
{
    return point.x() >= lowestFrequency && point.x() <= highestFrequency;
}
