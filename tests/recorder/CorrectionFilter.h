#pragma once

#include <cstddef>
#include <vector>

// Filters for the measurements made through one, written as Quillet leaves
// them in ConvolverFilters.
namespace CorrectionFilter {

// `length` samples, all zero but `gain` at sample `at`.
std::vector<double> impulseAt(std::size_t at, double gain, std::size_t length);

// A correction of the kind DRC makes for the synthetic room: its 41 Hz mode
// cut, the bass below it lifted, a dip and a lift higher up, after `delay`
// samples, with no ringing before its peak.
std::vector<double> typical(int rate, std::size_t delay, std::size_t length);

// A stereo 32-bit float WAV of the two channels; false when it cannot be written whole.
bool write(const char *path, const std::vector<double> &left, const std::vector<double> &right, int rate);

} // namespace CorrectionFilter
