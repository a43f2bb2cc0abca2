#include "CurvePlot.h"

#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

CurvePlot::CurvePlot(QAbstractAxis *horizontalAxis, QValueAxis *verticalAxis, QWidget *parent)
    : QChartView(new QChart, parent), xAxis(horizontalAxis), yAxis(verticalAxis)
{
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    chart()->addAxis(xAxis, Qt::AlignBottom);
    chart()->addAxis(yAxis, Qt::AlignLeft);
    chart()->legend()->hide();
    chart()->setMargins(QMargins(4, 4, 4, 4));
    readoutItem = new QGraphicsSimpleTextItem(chart());
    readoutItem->setZValue(10);
    readoutItem->setVisible(false);
}

void CurvePlot::setCurves(const QVector<PlotCurve> &newCurves)
{
    for (QLineSeries *series : std::as_const(seriesByName)) {
        chart()->removeSeries(series);
        delete series;
    }
    seriesByName.clear();
    curves = newCurves;
    QVector<QLineSeries *> added;
    added.reserve(curves.size());
    for (const PlotCurve &curve : std::as_const(curves)) {
        auto *series = new QLineSeries;
        series->setName(curve.name);
        QPen pen(curve.colour);
        pen.setWidthF(1.5);
        pen.setStyle(curve.style);
        series->setPen(pen);
        chart()->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        if (!chosenVisibility.contains(curve.name))
            chosenVisibility.insert(curve.name, curve.visible);
        series->setVisible(chosenVisibility.value(curve.name));
        seriesByName.insert(curve.name, series);
        added.append(series);
    }
    // Points go in once every series is on its axes: a series added with its
    // points makes the chart lay out every series before it again.
    for (qsizetype i = 0; i < curves.size(); ++i)
        added[i]->replace(drawnPoints(curves[i].points));
    fitVerticalAxis();
    emit curvesReplaced();
}

void CurvePlot::useCompactLayout()
{
    chart()->layout()->setContentsMargins(0, 0, 0, 0);
    chart()->setBackgroundRoundness(0);
}

QStringList CurvePlot::curveNames() const
{
    QStringList names;
    for (const PlotCurve &curve : curves)
        names << curve.name;
    return names;
}

bool CurvePlot::isCurveVisible(const QString &name) const
{
    const QLineSeries *series = seriesByName.value(name);
    return series && series->isVisible();
}

void CurvePlot::setCurveVisible(const QString &name, bool visible)
{
    QLineSeries *series = seriesByName.value(name);
    if (!series || series->isVisible() == visible)
        return;
    chosenVisibility.insert(name, visible);
    series->setVisible(visible);
    fitVerticalAxis();
    emit curveVisibilityChanged(name, visible);
}

QLineSeries *CurvePlot::curveSeries(const QString &name) const
{
    return seriesByName.value(name);
}

QString CurvePlot::readoutText() const
{
    return readoutItem->isVisible() ? readoutItem->text() : QString();
}

void CurvePlot::showReadoutAt(QPointF value)
{
    readoutItem->setText(readout(value));
    readoutItem->setVisible(true);
    placeReadout();
}

void CurvePlot::redrawCurves()
{
    for (const PlotCurve &curve : std::as_const(curves)) {
        if (QLineSeries *series = seriesByName.value(curve.name))
            series->replace(drawnPoints(curve.points));
    }
    fitVerticalAxis();
}

void CurvePlot::fitVerticalAxis()
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (QLineSeries *series : std::as_const(seriesByName)) {
        if (!series->isVisible())
            continue;
        const QList<QPointF> points = series->points();
        for (const QPointF &point : points) {
            if (std::isfinite(point.y()) && countsForFit(point)) {
                low = std::min(low, point.y());
                high = std::max(high, point.y());
            }
        }
    }
    auto [from, to] = verticalRange(low, high);
    // Whatever a file holds, the axis gets a finite range of some width.
    from = std::clamp(std::isfinite(from) ? from : -1.0, -largestAxisValue, largestAxisValue);
    to = std::clamp(std::isfinite(to) ? to : 1.0, -largestAxisValue, largestAxisValue);
    if (!(to > from)) {
        from = -1.0;
        to = 1.0;
    }
    // Ticks before the range: a wide range under the old, fine interval would
    // lay out a tick for every step of it, millions for a single wild sample.
    verticalRangeFitted(from, to);
    if (yAxis->tickType() == QValueAxis::TicksDynamic &&
        !(yAxis->tickInterval() > 0.0 && (to - from) / yAxis->tickInterval() <= mostTicks))
        yAxis->setTickInterval((to - from) / 10.0);
    yAxis->setRange(from, to);
}

void CurvePlot::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    const QPointF scenePoint = mapToScene(event->position().toPoint());
    const QPointF chartPoint = chart()->mapFromScene(scenePoint);
    if (!chart()->plotArea().contains(chartPoint) || seriesByName.isEmpty()) {
        readoutItem->setVisible(false);
        return;
    }
    // Any series maps through the shared axes; the first one will do.
    showReadoutAt(chart()->mapToValue(chartPoint, *seriesByName.cbegin()));
}

void CurvePlot::leaveEvent(QEvent *event)
{
    QChartView::leaveEvent(event);
    readoutItem->setVisible(false);
}

void CurvePlot::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    placeReadout();
}

void CurvePlot::placeReadout()
{
    const QRectF area = chart()->plotArea();
    readoutItem->setPos(area.right() - readoutItem->boundingRect().width() - 6, area.top() + 4);
}
