#pragma once

#include <array>

// The six built-in target curves, in selector order.
enum class TargetNames { Flat, BK, BK2, BK3, DeepTilt, DeepTilt2 };

namespace TargetNameList {
inline constexpr std::array<TargetNames, 6> all{TargetNames::Flat, TargetNames::BK,       TargetNames::BK2,
                                                TargetNames::BK3,  TargetNames::DeepTilt, TargetNames::DeepTilt2};
}
