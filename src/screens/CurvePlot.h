#pragma once

#include "PlotCurve.h"

#include <QChartView>
#include <QHash>
#include <QSet>

class QAbstractAxis;
class QAreaSeries;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

// What the frequency and impulse plots share: named curves set in one call,
// each of which can be shown and hidden by name, a value axis that fits the
// curves on show, and a readout of the point under the cursor. The chart's
// own legend stays hidden: it cuts off entries that do not fit, so a plot
// that needs one puts a CurveLegend beside it.
class CurvePlot : public QChartView {
    Q_OBJECT

public:
    // Replaces every curve. A name the plot already knew keeps the shown or
    // hidden state the user gave it, so a refresh does not undo legend clicks.
    void setCurves(const QVector<PlotCurve> &curves);

    // For a plot on a crowded tab: the chart keeps no padding of its own.
    void useCompactLayout();

    // The curves as last given, in their order.
    const QVector<PlotCurve> &curveList() const { return curves; }
    QStringList curveNames() const;
    bool isCurveVisible(const QString &name) const;
    void setCurveVisible(const QString &name, bool visible);
    QLineSeries *curveSeries(const QString &name) const;

    // What the cursor readout says now; empty while the cursor is off the plot area.
    QString readoutText() const;
    // Shows the readout for a point in plot units, as the cursor would.
    void showReadoutAt(QPointF value);

    QValueAxis *valueAxis() const { return yAxis; }

    // Bounds on the value axis whatever the curves hold.
    static constexpr double largestAxisValue = 1e300;
    static constexpr double mostTicks = 200.0;

signals:
    void curvesReplaced();
    void curveVisibilityChanged(const QString &name, bool visible);

protected:
    CurvePlot(QAbstractAxis *horizontalAxis, QValueAxis *verticalAxis, QWidget *parent);

    // The curve's points as drawn; the impulse plot turns amplitudes into dB here.
    virtual QVector<QPointF> drawnPoints(const QVector<QPointF> &points) const { return points; }
    // The readout text for a point in plot units.
    virtual QString readout(QPointF value) const = 0;
    // The vertical range for the drawn values in [low, high] of the curves on show.
    virtual std::pair<double, double> verticalRange(double low, double high) const = 0;
    // Whether a drawn point lies inside the horizontal range that counts for fitting.
    virtual bool countsForFit(QPointF point) const = 0;
    // At each fit, before the range is set, for a plot that places its ticks by the range.
    virtual void verticalRangeFitted(double /*from*/, double /*to*/) {}

    // Draws every curve again (after a change of what drawnPoints() gives).
    void redrawCurves();
    void fitVerticalAxis();

    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeReadout();
    // Adds the series of `curve` beyond its first line: its further lines, a band's lower edge and shading.
    void addCompanions(const PlotCurve &curve, const QPen &pen);
    // Gives every series of `curve` its points as drawn.
    void fill(const PlotCurve &curve);
    void showSeriesOf(const QString &name, bool visible);

    QAbstractAxis *xAxis;
    QValueAxis *yAxis;
    QVector<PlotCurve> curves;
    QHash<QString, QLineSeries *> seriesByName;
    // A curve's lines after its first, in the order of its further lines, then a band's lower edge.
    QHash<QString, QList<QLineSeries *>> moreSeriesByName;
    QHash<QString, QAreaSeries *> shadingByName;
    QHash<QString, bool> chosenVisibility;
    QGraphicsSimpleTextItem *readoutItem = nullptr;
};
