#pragma once

#include <QString>
#include <array>
#include <optional>

// The four sampling rates Quillet builds filters for, in list order.
enum class SamplingRate { _44100, _48000, _88200, _96000 };

namespace SamplingRates {
inline constexpr std::array<SamplingRate, 4> all{SamplingRate::_44100, SamplingRate::_48000, SamplingRate::_88200,
                                                 SamplingRate::_96000};

// The rate in Hz, e.g. 44100.
int hertz(SamplingRate rate);
// The rate's digits as they go into file names, scripts and lists: "44100".
QString text(SamplingRate rate);
// The rate whose digits are exactly `text`, if any.
std::optional<SamplingRate> fromText(const QString &text);
std::optional<SamplingRate> fromHertz(int hertz);
} // namespace SamplingRates
