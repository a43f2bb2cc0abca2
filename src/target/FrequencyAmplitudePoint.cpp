/*
 * Stores the given frequency and level unchanged, without a range check.
 */
#include "FrequencyAmplitudePoint.h"

FrequencyAmplitudePoint::FrequencyAmplitudePoint(double frequency, double amplitude)
    : frequency(frequency), amplitude(amplitude)
{
}
