#pragma once

#include "CurvePlot.h"

class QLogValueAxis;

// Responses over the audible band: a logarithmic axis from 20 Hz to 20 kHz
// and a level axis in dB. Curve points are (Hz, dB).
class FrequencyResponsePlot : public CurvePlot {
    Q_OBJECT

public:
    explicit FrequencyResponsePlot(QWidget *parent = nullptr);

    QLogValueAxis *frequencyAxis() const { return logAxis; }

    // "1.25 kHz, -3.4 dB": the readout's wording, for one point.
    static QString readoutFor(QPointF value);

protected:
    QString readout(QPointF value) const override { return readoutFor(value); }
    std::pair<double, double> verticalRange(double low, double high) const override;
    bool countsForFit(QPointF point) const override;

private:
    FrequencyResponsePlot(QLogValueAxis *frequencies, QValueAxis *levels, QWidget *parent);

    QLogValueAxis *logAxis;
};
