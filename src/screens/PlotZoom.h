#pragma once

#include <QObject>

class QChartView;

// Zooming a plot with the mouse: the wheel zooms about the plot's middle, a
// drag with the left button zooms into the rectangle drawn, and a double
// click goes back to the whole plot. The plot itself stays as it is; the
// zoom is a view of it, so a refresh of its curves keeps the zoom.
class PlotZoom : public QObject {
    Q_OBJECT

public:
    // Wheel steps of this factor.
    static constexpr double stepFactor = 1.25;

    // Works on `plot` for as long as it lives; owned by it.
    explicit PlotZoom(QChartView &plot);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QChartView &plot;
    // Kept from the start: while the plot is taken apart its viewport's last
    // events still arrive, when the plot is no scroll area any more to ask.
    QObject *const viewport;
};
