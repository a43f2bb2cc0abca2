/*
 * Draws named curves as chart series on one shared pair of axes, with hashes keyed by curve name
 * so that a curve's line, its further lines and its shading appear and vanish together.
 * setCurves() builds empty series, fills them through drawnPoints(), fits the value axis and then
 * tells listeners. Showing, hiding or redrawing a curve ends in the same fit, which asks the
 * subclass for the range. Mouse moves feed a separate text item in the plot's top right corner.
 */
#include "CurvePlot.h"

#include <QAreaSeries>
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
    // Without tracking, move events arrive only while a button is held, and the readout has to
    // follow a free cursor.
    setMouseTracking(true);
    chart()->addAxis(xAxis, Qt::AlignBottom);
    chart()->addAxis(yAxis, Qt::AlignLeft);
    chart()->legend()->hide();
    chart()->setMargins(QMargins(4, 4, 4, 4));
    // The chart is the item's parent, so the item is deleted with it and is placed in chart
    // coordinates, the ones plotArea() gives to placeReadout().
    readoutItem = new QGraphicsSimpleTextItem(chart());
    readoutItem->setZValue(10);
    readoutItem->setVisible(false);
}

void CurvePlot::setCurves(const QVector<PlotCurve> &newCurves)
{
    // removeSeries() hands ownership back to the caller, so each series needs its own delete. The
    // hashes keep the dead pointers until they are cleared below.
    for (QLineSeries *series : std::as_const(seriesByName)) {
        chart()->removeSeries(series);
        delete series;
    }
    for (const QList<QLineSeries *> &more : std::as_const(moreSeriesByName)) {
        for (QLineSeries *series : more) {
            chart()->removeSeries(series);
            delete series;
        }
    }
    for (QAreaSeries *shading : std::as_const(shadingByName)) {
        chart()->removeSeries(shading);
        delete shading;
    }
    seriesByName.clear();
    moreSeriesByName.clear();
    shadingByName.clear();
    curves = newCurves;
    for (const PlotCurve &curve : std::as_const(curves)) {
        auto *series = new QLineSeries;
        series->setName(curve.name);
        QPen pen(curve.colour);
        pen.setWidthF(curve.width);
        pen.setStyle(curve.style);
        series->setPen(pen);
        chart()->addSeries(series);
        // attachAxis() works only on a series already in the chart, so it follows addSeries().
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        seriesByName.insert(curve.name, series);
        addCompanions(curve, pen);
        // curve.visible counts only the first time a name is seen. This hash is not cleared with
        // the others, so a curve missing from one call and back in a later one keeps its state.
        if (!chosenVisibility.contains(curve.name))
            chosenVisibility.insert(curve.name, curve.visible);
        showSeriesOf(curve.name, chosenVisibility.value(curve.name));
    }
    // Points go in once every series is on its axes: a series added with its
    // points makes the chart lay out every series before it again.
    for (const PlotCurve &curve : std::as_const(curves))
        fill(curve);
    fitVerticalAxis();
    // CurveLegend reads curveList() and isCurveVisible() in its slot, so the signal waits until
    // the new series exist.
    emit curvesReplaced();
}

void CurvePlot::addCompanions(const PlotCurve &curve, const QPen &pen)
{
    QList<QLineSeries *> &more = moreSeriesByName[curve.name];
    const qsizetype lines = curve.moreLines.size() + (curve.lowerPoints.isEmpty() ? 0 : 1);
    // Two further lines and a lower edge make three series: 0 and 1 for the lines, 2 for the edge.
    // fill() relies on that order.
    for (qsizetype i = 0; i < lines; ++i) {
        auto *series = new QLineSeries;
        series->setPen(pen);
        chart()->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        more.append(series);
    }
    if (curve.lowerPoints.isEmpty())
        return;
    // The edges the shading follows are its own, off the chart; they go with it.
    auto *shading = new QAreaSeries(new QLineSeries, new QLineSeries);
    shading->upperSeries()->setParent(shading);
    shading->lowerSeries()->setParent(shading);
    QColor fill = curve.colour;
    fill.setAlphaF(0.25);
    shading->setBrush(fill);
    // The curve's first line and the companion for lowerPoints already draw the band's edges, so
    // the area needs no outline.
    shading->setPen(Qt::NoPen);
    chart()->addSeries(shading);
    shading->attachAxis(xAxis);
    shading->attachAxis(yAxis);
    shadingByName.insert(curve.name, shading);
}

// Only the points of existing series are replaced; pens, axes and visibility stay, which is why
// redrawCurves() needs nothing more than this and a fit.
void CurvePlot::fill(const PlotCurve &curve)
{
    if (QLineSeries *series = seriesByName.value(curve.name))
        series->replace(drawnPoints(curve.points));
    const QList<QLineSeries *> more = moreSeriesByName.value(curve.name);
    for (qsizetype i = 0; i < more.size(); ++i)
        more[i]->replace(drawnPoints(i < curve.moreLines.size() ? curve.moreLines[i] : curve.lowerPoints));
    if (QAreaSeries *shading = shadingByName.value(curve.name)) {
        shading->upperSeries()->replace(drawnPoints(curve.points));
        shading->lowerSeries()->replace(drawnPoints(curve.lowerPoints));
    }
}

void CurvePlot::showSeriesOf(const QString &name, bool visible)
{
    if (QLineSeries *series = seriesByName.value(name))
        series->setVisible(visible);
    for (QLineSeries *series : moreSeriesByName.value(name))
        series->setVisible(visible);
    if (QAreaSeries *shading = shadingByName.value(name))
        shading->setVisible(visible);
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
    // The first line speaks for the whole curve, as showSeriesOf() switches all its series
    // together. An unknown name counts as hidden.
    const QLineSeries *series = seriesByName.value(name);
    return series && series->isVisible();
}

void CurvePlot::setCurveVisible(const QString &name, bool visible)
{
    QLineSeries *series = seriesByName.value(name);
    if (!series || series->isVisible() == visible)
        return;
    // Kept so that the next setCurves() gives the rebuilt series the same state.
    chosenVisibility.insert(name, visible);
    showSeriesOf(name, visible);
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
    // The position depends on the text's width, so it is worked out after the text has changed.
    placeReadout();
}

void CurvePlot::redrawCurves()
{
    for (const PlotCurve &curve : std::as_const(curves))
        fill(curve);
    fitVerticalAxis();
}

void CurvePlot::fitVerticalAxis()
{
    // When no point on show counts, verticalRange() receives this inverted pair, so each subclass
    // has to accept it.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    // The shading is left out, as its edges hold the same points as the lines gathered here.
    QList<QLineSeries *> lines = seriesByName.values();
    for (const QList<QLineSeries *> &more : std::as_const(moreSeriesByName))
        lines += more;
    for (QLineSeries *series : std::as_const(lines)) {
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
    // A flat or inverted result, such as 5 and 5, becomes -1 to 1.
    if (!(to > from)) {
        from = -1.0;
        to = 1.0;
    }
    // Ticks before the range: a wide range under the old, fine interval would
    // lay out a tick for every step of it, millions for a single wild sample.
    verticalRangeFitted(from, to);
    // A range of 1000000 at an interval of 5 would need 200000 ticks, more than mostTicks, so the
    // interval becomes 100000. The negated test also catches an interval that is zero or not a
    // number.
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
    // The check for an empty hash also guards the cbegin() below, which needs at least one series.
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
    // With the plot area ending at 600 and a text 120 wide, the text starts at 474, which leaves a
    // gap of 6.
    readoutItem->setPos(area.right() - readoutItem->boundingRect().width() - 6, area.top() + 4);
}
