#pragma once

#include "AudioHost.h"
#include "app/ReportText.h"

#include <array>

// Asks the host which of Quillet's four rates a device accepts, in every
// direction the device has: a rate in the list works for playing and for
// recording alike.
namespace DeviceProbe {

inline constexpr std::array<int, 4> rates{44100, 48000, 88200, 96000};

ReportText::DeviceRecord probe(const AudioHost::Device &device);

} // namespace DeviceProbe
