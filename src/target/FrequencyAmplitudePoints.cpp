/*
 * Keeps a target curve as a list of shared points ordered by whole hertz, along with the lowest
 * and highest frequency and level. Adding a point widens these bounds and sorts the list again,
 * while restore() takes both points and bounds as given. Ranges share their point objects with the
 * source, so changing a point there changes it in both; deepCopy() is the way to an independent
 * curve.
 */
#include "FrequencyAmplitudePoints.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole-hertz key of a frequency, truncated toward zero. Points that share a
// whole-hertz part compare equal and keep their insertion order.
long long orderKey(double frequency)
{
    // A NaN compares false with everything, which would break the ordering std::stable_sort needs,
    // so it sorts as 0 Hz.
    if (std::isnan(frequency))
        return 0;
    const double t = std::trunc(frequency);
    // Converting a double outside the range of long long is undefined, so values are capped just
    // inside its limit of about 9.22e18.
    if (t >= 9.2e18)
        return 9200000000000000000LL;
    if (t <= -9.2e18)
        return -9200000000000000000LL;
    return static_cast<long long>(t);
}

} // namespace

// Neither sorts the list nor works out the bounds, so the caller must supply points in order and
// matching bounds.
FrequencyAmplitudePoints FrequencyAmplitudePoints::restore(PointList points, double lowestAmplitude,
                                                           double highestAmplitude, double lowestFrequency,
                                                           double highestFrequency, bool initialized)
{
    FrequencyAmplitudePoints set;
    set.faPoints = std::move(points);
    set.lowestAmplitude = lowestAmplitude;
    set.highestAmplitude = highestAmplitude;
    set.lowestFrequency = lowestFrequency;
    set.highestFrequency = highestFrequency;
    set.initialized = initialized;
    return set;
}

void FrequencyAmplitudePoints::addFrequencyAmplitudePoint(const FrequencyAmplitudePointRef &point)
{
    faPoints.push_back(point);
    const double f = point->getFrequency();
    const double a = point->getAmplitude();
    if (initialized) {
        if (f < lowestFrequency)
            lowestFrequency = f;
        if (f > highestFrequency)
            highestFrequency = f;
        if (a < lowestAmplitude)
            lowestAmplitude = a;
        if (a > highestAmplitude)
            highestAmplitude = a;
    } else {
        // The first point sets all four bounds; comparing it with the initial values could leave a
        // bound that no point has.
        lowestAmplitude = highestAmplitude = a;
        lowestFrequency = highestFrequency = f;
        initialized = true;
    }
    sort();
}

void FrequencyAmplitudePoints::addFrequencyAmplitudePoint(double frequency, double amplitude)
{
    addFrequencyAmplitudePoint(std::make_shared<FrequencyAmplitudePoint>(frequency, amplitude));
}

// The allowed distance grows with frequency, and a limit belongs to the lower band: 100 gives 4,
// 100.5 gives 16. Anything negative or above 20000 gives 1.
double FrequencyAmplitudePoints::frequencyTolerance(double f)
{
    if (f >= 0 && f <= 100)
        return 4;
    if (f > 100 && f <= 400)
        return 16;
    if (f > 400 && f <= 1000)
        return 20;
    if (f > 1000 && f <= 6000)
        return 200;
    if (f > 6000 && f <= 20000)
        return 600;
    return 1;
}

// Returns the 0-based index of the first match, or -1. Both ends are exclusive: for 100 Hz the
// tolerance is 4, so 97 matches and 96 or 104 does not. Outside the two special columns the level
// has to be exactly equal.
int FrequencyAmplitudePoints::findSimilarPoint(double f, double a) const
{
    const double t = frequencyTolerance(f);
    // The last two points stand for the rate-dependent semi-final and final
    // frequencies, which the editor places at 21000 and 22050 whatever the level.
    const bool ignoreAmplitude = f == semiFinalColumn || f == finalColumn;
    for (size_t i = 0; i < faPoints.size(); ++i) {
        const double pf = faPoints[i]->getFrequency();
        if (pf - t < f && pf + t > f && (ignoreAmplitude || faPoints[i]->getAmplitude() == a))
            return static_cast<int>(i);
    }
    return -1;
}

// Both limits are inclusive, and the range gets bounds of its own from the points added to it.
FrequencyAmplitudePoints FrequencyAmplitudePoints::getDataRange(double low, double high) const
{
    FrequencyAmplitudePoints range;
    for (const auto &point : faPoints) {
        if (low <= point->getFrequency() && point->getFrequency() <= high)
            range.addFrequencyAmplitudePoint(point);
    }
    range.trimToSize();
    return range;
}

// Counts from 1, unlike removePoint() and findSimilarPoint(), which count from 0; a number outside
// the list gives null.
FrequencyAmplitudePointRef FrequencyAmplitudePoints::getFrequencyAmplitudePoint(int n) const
{
    if (n < 1 || n > static_cast<int>(faPoints.size()))
        return nullptr;
    return faPoints[static_cast<size_t>(n - 1)];
}

int FrequencyAmplitudePoints::getNumberOfFrequencyDataPoints() const
{
    return static_cast<int>(faPoints.size());
}

void FrequencyAmplitudePoints::removePoint(int index)
{
    if (index < 0 || index >= static_cast<int>(faPoints.size()))
        return;
    faPoints.erase(faPoints.begin() + index);
    trimToSize();
}

void FrequencyAmplitudePoints::sort()
{
    // The sort has to be stable: 100.9 added before 100.2 stays first, as both have the key 100.
    std::stable_sort(faPoints.begin(), faPoints.end(),
                     [](const FrequencyAmplitudePointRef &x, const FrequencyAmplitudePointRef &y) {
                         return orderKey(x->getFrequency()) < orderKey(y->getFrequency());
                     });
}

void FrequencyAmplitudePoints::trim()
{
    trimToSize();
}

void FrequencyAmplitudePoints::trimToSize()
{
    faPoints.shrink_to_fit();
}

// Duplicates the point objects themselves, since copying the list alone would still share them
// with this set.
FrequencyAmplitudePoints FrequencyAmplitudePoints::deepCopy() const
{
    PointList copies;
    copies.reserve(faPoints.size());
    for (const auto &point : faPoints)
        copies.push_back(std::make_shared<FrequencyAmplitudePoint>(*point));
    return restore(std::move(copies), lowestAmplitude, highestAmplitude, lowestFrequency, highestFrequency,
                   initialized);
}
