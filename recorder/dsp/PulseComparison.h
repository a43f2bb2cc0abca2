#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How far one recording of a band-limited pulse lags another of the same
// system: the clock markers against each other, or a marker against the part
// of the sweep's response that shares its band. Both copies carry the same
// speaker and room, so whatever the system does to the pulse cancels in
// their cross-spectrum and only the delay between them is left. The whole
// pulses take part, reflections and all, so no single sample decides.
namespace PulseComparison {

// The lag of `later` against `earlier` (the same length) in samples, within
// ±maxLag: the whole part from the peak of their cross-correlation in the
// band lowHz to highHz of `rate`, the fraction from the slope of the
// cross-spectrum's phase across that band once the whole part is taken out.
double lag(const std::vector<float> &earlier, const std::vector<float> &later, std::size_t maxLag, int rate,
           double lowHz, double highHz);

// `lag` refined on the part of the pulses that carries them: `length`
// samples of each, from a quarter of that before `earlierAt` in `earlier`
// and as far before earlierAt + whole in `later`, so the noise of the rest
// of a long window stays out of the fraction.
double lagAround(const std::vector<float> &earlier, const std::vector<float> &later, std::size_t earlierAt,
                 std::ptrdiff_t whole, std::size_t length, int rate, double lowHz, double highHz);

// `length` samples of `pulse` from `first` on, zero outside it.
std::vector<float> part(const std::vector<float> &pulse, std::ptrdiff_t first, std::size_t length);

// The length of those parts at `rate`: some 85 ms, the direct sound and the
// reflections that matter in the markers' band.
std::size_t partLength(int rate);

} // namespace PulseComparison
