#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QVector>

// One named line for a plot: its points in the plot's own units (Hz and dB,
// or ms and amplitude), how it is drawn, and whether it shows when it first
// appears, and a note for its legend entry. Once a curve of that name is on a plot, the user's legend choice
// wins over `visible`.
struct PlotCurve {
    QString name;
    QColor colour;
    QVector<QPointF> points;
    Qt::PenStyle style = Qt::SolidLine;
    bool visible = true;
    // Shown after the name in a legend ("(-3.2 dB)"); the name alone stays the curve's key.
    QString note{};
    // Further lines drawn with the same pen, shown and hidden with this one under its one legend entry.
    QVector<QVector<QPointF>> moreLines{};
    // When given, the curve is a band: its two edges drawn, the space between them shaded.
    QVector<QPointF> lowerPoints{};
    double width = 1.5;
};
