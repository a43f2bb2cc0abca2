#pragma once

#include "FrequencyAmplitudePoint.h"

#include <vector>

// A target curve: points kept in ascending order of their whole-hertz
// frequency, with bounds that only ever widen.
class FrequencyAmplitudePoints {
public:
    using PointList = std::vector<FrequencyAmplitudePointRef>;

    FrequencyAmplitudePoints() = default;

    // Restores a set exactly as it was stored, bounds and flag included.
    static FrequencyAmplitudePoints restore(PointList points, double lowestAmplitude, double highestAmplitude,
                                            double lowestFrequency, double highestFrequency, bool initialized);

    void addFrequencyAmplitudePoint(const FrequencyAmplitudePointRef &point);
    void addFrequencyAmplitudePoint(double frequency, double amplitude);

    // Position (from 0) of the first point near (frequency, amplitude), or -1.
    int findSimilarPoint(double frequency, double amplitude) const;
    // The points with low <= frequency <= high, sharing this set's objects.
    FrequencyAmplitudePoints getDataRange(double lowFrequency, double highFrequency) const;
    // The n-th point counted from 1.
    FrequencyAmplitudePointRef getFrequencyAmplitudePoint(int n) const;
    int getNumberOfFrequencyDataPoints() const;
    // The live list.
    PointList &getPoints() { return faPoints; }
    const PointList &getPoints() const { return faPoints; }
    // Removes the point at position `index` counted from 0; bounds stay.
    void removePoint(int index);
    void sort();
    void trim();
    void trimToSize();

    double getLowestAmplitude() const { return lowestAmplitude; }
    double getHighestAmplitude() const { return highestAmplitude; }
    double getLowestFrequency() const { return lowestFrequency; }
    double getHighestFrequency() const { return highestFrequency; }
    bool isInitialized() const { return initialized; }

    // An independent copy with new point objects.
    FrequencyAmplitudePoints deepCopy() const;

    // The hit-test tolerance in Hz for a queried frequency.
    static double frequencyTolerance(double frequency);

    // The last two points of every curve stand for each rate's own last two
    // frequencies (the points file fills those in); in the curve they sit
    // at these.
    static constexpr double semiFinalColumn = 21000.0;
    static constexpr double finalColumn = 22050.0;

private:
    PointList faPoints;
    double lowestAmplitude = 0.0;
    double highestAmplitude = 0.0;
    double lowestFrequency = 0.0;
    double highestFrequency = 0.0;
    bool initialized = false;
};
