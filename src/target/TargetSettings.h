#pragma once

#include "FrequencyAmplitudePoints.h"

#include <QString>
#include <optional>

// What the target side needs of the program's settings: the curve as it
// stands and the tool folder its points file goes into. The settings object
// implements it, so the target never depends on the settings, only they on it.
class TargetSettings {
public:
    virtual ~TargetSettings() = default;
    virtual std::optional<QString> getRoomCorrectionRootPath() const = 0;
    // A copy of the current curve, safe to read on any thread.
    virtual std::optional<FrequencyAmplitudePoints> copyPoints() const = 0;
};
