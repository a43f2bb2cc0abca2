#pragma once

#include <QString>
#include <array>
#include <optional>

// DRC's standard filter types, in the order every run walks them.
enum class FilterType { erb, minimal, soft, normal, strong };

namespace FilterTypes {
inline constexpr std::array<FilterType, 5> all{FilterType::erb, FilterType::minimal, FilterType::soft,
                                               FilterType::normal, FilterType::strong};

// "soft": names DRC's base files (soft44100.drc), scripts and output texts.
QString name(FilterType type);
// "SOFT": names result files (LeftSpeaker44100SOFT.pcm, Stereo44100SOFT.wav).
QString upperName(FilterType type);
std::optional<FilterType> fromName(const QString &name);
} // namespace FilterTypes
