#pragma once

#include "target/FrequencyAmplitudePoints.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

class Options;
class QPainter;

// The target curve editor: an amplitude/frequency grid with a piecewise
// frequency axis (each segment linear, the segments of unequal span), the
// curve drawn on it as circles joined by a line, and mouse clicks that add,
// remove or move points. The curve is the settings' own live set, so every
// edit is what the next filter run writes for DRC.
class TargetDesigner : public QWidget {
    Q_OBJECT

public:
    static inline const QColor gridColour{0, 0, 0};
    static inline const QColor minorGridColour{165, 165, 165};
    static inline const QColor pointColour{0, 0, 255};
    static inline const QColor curveColour{230, 0, 0};

    // A click below 20 kHz never leaves fewer points than this: the lowest
    // point (which the points file writes as 0 Hz) and the two end points.
    static constexpr int minimumPointsKept = 3;
    // The graph's levels run from 0 dB down to this.
    static constexpr double lowestLevel = -30.0;

    explicit TargetDesigner(Options &options, QWidget *parent = nullptr);

    // Shows `points` and makes them the settings' current curve.
    void drawTarget(std::shared_ptr<FrequencyAmplitudePoints> points);
    std::shared_ptr<FrequencyAmplitudePoints> getFap() const { return fap; }

    const std::array<QString, 16> &getAmplitudeLabels() const { return amplitudeLabels; }

    // Arial at 7 points for the screen this widget is on.
    QFont graphFont() const;

    // Sets every geometry field from the current size, as a paint does.
    void computeGeometry();
    void computeMajorXAxisFrequencyPoints();

    int translateFrequencyToXAxisPoint(double frequency) const;
    double translateXAxisPointToFrequency(int x) const;
    int translateAmplitudeToYAxisPoint(double amplitude) const;
    double translateYAxisPointToAmplitude(int y) const;

    // khzPoint_0, _100, _400, _1000, _6000, _20000, _semifinal, _final.
    std::array<int, 8> getMajorXAxisFrequencyPoints() const;
    int getGraphXStart() const { return graphXStart; }
    int getGraphXEnd() const { return graphXEnd; }
    int getGraphYStart() const { return graphYStart; }
    int getGraphYEnd() const { return graphYEnd; }
    int getAmplitudeStep() const { return amplitudeStep; }
    int getFontHeight() const { return metrics.lineSpacing(); }

    // Where point n (counted from 1) of the shown curve is drawn: the last two
    // points sit on the two columns beyond 20 kHz whatever their frequencies.
    QPoint pointPosition(int n) const;

    // What a click at `position` would add: "1000 Hz, -7.5 dB", or for the
    // two end columns which of the end points it moves; empty off the graph.
    QString readoutAt(QPoint position);
    QString pointerReadout() const { return readout; }

signals:
    // The text under the pointer changed (empty once it left the graph).
    void pointerReadoutChanged(const QString &text);
    // A click changed the curve.
    void curveEdited();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void initialize();
    void initializeAmplitudeLabels();
    void computeAmplitudeAxis();

    void drawFrameBorder(QPainter &g);
    void drawAmplitudeLabels(QPainter &g);
    void drawAmplitudeLines(QPainter &g);
    void drawFrequencyLines(QPainter &g);
    void drawMajorFrequencyLabels(QPainter &g);
    void drawFrequencyAmplitudePoints(QPainter &g);
    void drawPoint(QPainter &g, int x, int y);
    void drawCentredLabel(QPainter &g, const QString &text, int x);

    void handleClick(QPoint position);
    void showReadout(const QString &text);

    std::shared_ptr<FrequencyAmplitudePoints> fap;
    std::array<QString, 16> amplitudeLabels;
    const int topPadding = 10;
    const int rightPadding = 50;
    QFontMetrics metrics;
    const int spaceForAmplitudeLabels = 40;
    const int spaceForFrequencyLabels = 20;
    const int graphXStart = 50;
    int graphXEnd = 0;
    int graphYStart = 0;
    int graphYEnd = 0;
    int amplitudeStep = 0;
    int graphXAvailableSpace = 0;
    int khzPoint_0 = 0;
    int khzPoint_100 = 0;
    int khzPoint_400 = 0;
    int khzPoint_1000 = 0;
    int khzPoint_6000 = 0;
    int khzPoint_20000 = 0;
    int khzPoint_semifinal = 0;
    int khzPoint_final = 0;
    Options &options;

    // Clicks before the first paint use the geometry the first paint would have.
    bool geometryKnown = false;
    // A click is a press and a release at the same spot.
    bool pressed = false;
    QPoint pressPosition;
    QString readout;
};
