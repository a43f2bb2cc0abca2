/*
 * Zooms a chart from its viewport's mouse events, filtered before the view sees them; handled
 * events stop here, the others pass on.
 */
#include "PlotZoom.h"

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QWheelEvent>

PlotZoom::PlotZoom(QChartView &plot) : QObject(&plot), plot(plot), viewport(plot.viewport())
{
    plot.setRubberBand(QChartView::RectangleRubberBand);
    viewport->installEventFilter(this);
}

bool PlotZoom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != viewport)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Wheel) {
        const int steps = static_cast<QWheelEvent *>(event)->angleDelta().y();
        // Only the sign counts: +120 and +15 both zoom by 1.25, -120 by 0.8.
        if (steps != 0)
            plot.chart()->zoom(steps > 0 ? stepFactor : 1.0 / stepFactor);
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        plot.chart()->zoomReset();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
