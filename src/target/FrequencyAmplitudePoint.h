#pragma once

#include <memory>

// One point of a target curve: a frequency in Hz and a level in dB.
class FrequencyAmplitudePoint {
public:
    FrequencyAmplitudePoint() = default;
    FrequencyAmplitudePoint(double frequency, double amplitude);

    double getFrequency() const { return frequency; }
    void setFrequency(double value) { frequency = value; }
    double getAmplitude() const { return amplitude; }
    void setAmplitude(double value) { amplitude = value; }

private:
    double frequency = 0.0;
    double amplitude = 0.0;
};

// Points are shared between sets (a data range holds the same objects as the
// set it came from), so sets hold them by reference.
using FrequencyAmplitudePointRef = std::shared_ptr<FrequencyAmplitudePoint>;
