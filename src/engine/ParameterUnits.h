#pragma once

#include "EntryNames.h"

#include <QString>
#include <optional>

// What the custom tab's read-outs mean in units: DRC's windows are counts of
// samples, which are a time only at a rate; its exponents shape a window and
// have no unit; the peak limit is a gain, which reads better in dB.
class ParameterUnits {
public:
    enum class Kind { window, exponent, gain };

    static Kind kindOf(EntryNames name);
    // "4096 samples, 92.9 ms at 44100 Hz"; "a window shape exponent, without
    // a unit"; "a gain of 2.0, +6.0 dB". A value that is no number gives
    // the value as it is.
    static QString of(EntryNames name, const QString &value, std::optional<int> rateHz);
};
