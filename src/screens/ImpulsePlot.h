#pragma once

#include "CurvePlot.h"

// Impulse responses around their peak: time in ms on the horizontal axis,
// amplitude either linear or in dB of its magnitude. Curve points are always
// given as (ms, linear amplitude); the plot converts for the dB view.
class ImpulsePlot : public CurvePlot {
    Q_OBJECT

public:
    enum class Scale { linear, decibel };

    explicit ImpulsePlot(QWidget *parent = nullptr);

    void setTimeRange(double fromMs, double toMs);
    void setScale(Scale scale);
    Scale scale() const { return amplitudeScale; }
    QValueAxis *timeAxis() const { return msAxis; }

protected:
    QVector<QPointF> drawnPoints(const QVector<QPointF> &points) const override;
    QString readout(QPointF value) const override;
    std::pair<double, double> verticalRange(double low, double high) const override;
    bool countsForFit(QPointF point) const override;
    void verticalRangeFitted(double from, double to) override;

private:
    ImpulsePlot(QValueAxis *times, QValueAxis *amplitudes, QWidget *parent);

    QValueAxis *msAxis;
    Scale amplitudeScale = Scale::linear;
};
