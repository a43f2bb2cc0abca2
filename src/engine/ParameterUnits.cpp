/*
 * Words a parameter's value with its unit: kindOf() sorts the entry, and of() keeps the value's
 * text as given, rounding only the milliseconds or decibels it adds.
 */
#include "ParameterUnits.h"

#include <cmath>

ParameterUnits::Kind ParameterUnits::kindOf(EntryNames name)
{
    switch (name) {
    case EntryNames::MPWindowExponent:
    case EntryNames::EPWindowExponent:
    case EntryNames::RTWindowExponent:
        return Kind::exponent;
    case EntryNames::PLMaxGain:
        return Kind::gain;
    // An entry without a case of its own is read as a count of samples.
    default:
        return Kind::window;
    }
}

QString ParameterUnits::of(EntryNames name, const QString &value, std::optional<int> rateHz)
{
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    if (!isNumber)
        return value;
    switch (kindOf(name)) {
    case Kind::exponent:
        return QStringLiteral("a window shape exponent, without a unit");
    case Kind::gain:
        // Zero and negative gains have no finite decibel value, so that part is left out.
        if (number <= 0.0)
            return QStringLiteral("a gain of %1").arg(value);
        // Only the plus sign is added by hand: 0.5 already gives "-6.0".
        return QStringLiteral("a gain of %1, %2%3 dB")
            .arg(value, number >= 1.0 ? QStringLiteral("+") : QString(),
                 QString::number(20.0 * std::log10(number), 'f', 1));
    case Kind::window:
        break;
    }
    const QString samples = QStringLiteral("%1 samples").arg(value);
    if (!rateHz || *rateHz <= 0)
        return samples;
    return samples +
           QStringLiteral(", %1 ms at %2 Hz").arg(QString::number(number * 1000.0 / *rateHz, 'f', 1)).arg(*rateHz);
}
