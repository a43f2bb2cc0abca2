#pragma once

#include <QListWidget>

class CurvePlot;

// The legend of a plot of many curves, kept beside it as a list rather than
// in the chart: the chart's own legend cuts off whatever does not fit its
// height, while a list scrolls, so every curve stays within reach. An entry
// carries its curve's colour and line, its tick says whether the curve is on
// show, and a click (or Space on the current entry) shows or hides it.
class CurveLegend : public QListWidget {
    Q_OBJECT

public:
    explicit CurveLegend(CurvePlot &plot, QWidget *parent = nullptr);

    // The entry of a curve, or null.
    QListWidgetItem *entry(const QString &name) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void markShown(const QString &name, bool shown);
    void toggle(QListWidgetItem *item);

    CurvePlot &plot;
};
