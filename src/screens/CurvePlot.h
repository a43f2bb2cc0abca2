#pragma once

#include "PlotCurve.h"

#include <QChartView>
#include <QHash>
#include <QSet>

class QAbstractAxis;
class QGraphicsSimpleTextItem;
class QLegendMarker;
class QLineSeries;
class QValueAxis;

// What the frequency and impulse plots share: named curves set in one call,
// a legend whose entries show and hide their curve when clicked, a value axis
// that fits the curves on show, and a readout of the point under the cursor.
class CurvePlot : public QChartView {
    Q_OBJECT

public:
    // Replaces every curve. A name the plot already knew keeps the shown or
    // hidden state the user gave it, so a refresh does not undo legend clicks.
    void setCurves(const QVector<PlotCurve> &curves);

    // For a plot of many curves on a crowded tab: the legend goes beside the
    // plot, one entry a line (below it, a dozen entries share one line and
    // every name is cut short), and the chart keeps no padding of its own.
    void useCompactLayout();

    QStringList curveNames() const;
    bool isCurveVisible(const QString &name) const;
    void setCurveVisible(const QString &name, bool visible);
    // The legend entry of a curve, or null.
    QLegendMarker *legendMarker(const QString &name) const;
    QLineSeries *curveSeries(const QString &name) const;

    // What the cursor readout says now; empty while the cursor is off the plot area.
    QString readoutText() const;
    // Shows the readout for a point in plot units, as the cursor would.
    void showReadoutAt(QPointF value);

    QValueAxis *valueAxis() const { return yAxis; }

signals:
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
    // After each fit, for a plot that places its ticks by the range.
    virtual void verticalRangeFitted(double /*from*/, double /*to*/) {}

    // Draws every curve again (after a change of what drawnPoints() gives).
    void redrawCurves();
    void fitVerticalAxis();

    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void attachMarker(QLineSeries *series);
    void styleMarker(QLegendMarker *marker, bool shown);
    void placeReadout();

    QAbstractAxis *xAxis;
    QValueAxis *yAxis;
    QVector<PlotCurve> curves;
    QHash<QString, QLineSeries *> seriesByName;
    QHash<QString, bool> chosenVisibility;
    QGraphicsSimpleTextItem *readoutItem = nullptr;
};
