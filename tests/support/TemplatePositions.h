#pragma once

#include "settings/FilterType.h"
#include "settings/SamplingRate.h"

#include <array>

// Where each standard type's template at each rate puts the six custom
// sliders, in the order a template load sets them: low-frequency pre-echo,
// low-frequency strength, mid-frequency strength, mid-frequency pre-echo,
// high-frequency strength, maximum correction boost.
struct TemplatePositions {
    FilterType type;
    SamplingRate rate;
    std::array<int, 6> positions;
};

inline constexpr std::array<TemplatePositions, 16> templatePositions{{
    {FilterType::minimal, SamplingRate::_44100, {{50, 6, 33, 67, 0, 27}}},
    {FilterType::minimal, SamplingRate::_48000, {{50, 9, 33, 67, 2, 27}}},
    {FilterType::minimal, SamplingRate::_88200, {{50, 31, 33, 67, 22, 27}}},
    {FilterType::minimal, SamplingRate::_96000, {{50, 36, 33, 67, 26, 27}}},
    {FilterType::soft, SamplingRate::_44100, {{50, 19, 33, 67, 10, 27}}},
    {FilterType::soft, SamplingRate::_48000, {{49, 22, 33, 67, 12, 27}}},
    {FilterType::soft, SamplingRate::_88200, {{50, 56, 33, 67, 42, 27}}},
    {FilterType::soft, SamplingRate::_96000, {{49, 62, 33, 67, 46, 27}}},
    {FilterType::normal, SamplingRate::_44100, {{50, 31, 33, 67, 22, 33}}},
    {FilterType::normal, SamplingRate::_48000, {{47, 36, 33, 67, 26, 33}}},
    {FilterType::normal, SamplingRate::_88200, {{50, 82, 33, 67, 66, 33}}},
    {FilterType::normal, SamplingRate::_96000, {{47, 90, 33, 67, 74, 33}}},
    {FilterType::strong, SamplingRate::_44100, {{50, 36, 33, 67, 26, 33}}},
    {FilterType::strong, SamplingRate::_48000, {{50, 41, 33, 67, 30, 33}}},
    {FilterType::strong, SamplingRate::_88200, {{50, 90, 33, 67, 74, 33}}},
    {FilterType::strong, SamplingRate::_96000, {{50, 100, 33, 67, 82, 33}}},
}};
