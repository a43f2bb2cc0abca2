/*
 * Maps sampling rates to hertz and text and back, with hertz() as the one table the other
 * functions build on. The reverse lookups try each listed rate and give none without an exact
 * match.
 */
#include "SamplingRate.h"

namespace SamplingRates {

int hertz(SamplingRate rate)
{
    switch (rate) {
    case SamplingRate::_44100:
        return 44100;
    case SamplingRate::_48000:
        return 48000;
    case SamplingRate::_88200:
        return 88200;
    case SamplingRate::_96000:
        return 96000;
    }
    // Reached only by a value that is none of the enumerators.
    return 44100;
}

QString text(SamplingRate rate)
{
    return QString::number(hertz(rate));
}

// Compares digits as text, so "44100" matches but "44100.0" or " 44100" does not.
std::optional<SamplingRate> fromText(const QString &text)
{
    for (SamplingRate rate : all) {
        if (SamplingRates::text(rate) == text)
            return rate;
    }
    return std::nullopt;
}

std::optional<SamplingRate> fromHertz(int value)
{
    for (SamplingRate rate : all) {
        if (hertz(rate) == value)
            return rate;
    }
    return std::nullopt;
}

} // namespace SamplingRates
