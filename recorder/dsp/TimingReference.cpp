#include "TimingReference.h"

#include "MeasurementLayout.h"
#include "SweepDeconvolver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

TimingReference::TimingReference(int rate)
    : chirp_(rate, MeasurementLayout::referenceStartHz, MeasurementLayout::referenceEndHz,
             MeasurementLayout::referenceSeconds)
{
}

std::vector<float> TimingReference::pulse(const std::vector<float> &recording, std::size_t start,
                                          std::size_t window) const
{
    const std::size_t chirpLength = chirp_.samples().size();
    if (start + window > recording.size() || window <= chirpLength)
        throw std::invalid_argument("reference window outside the recording");
    const std::vector<float> part(recording.begin() + static_cast<std::ptrdiff_t>(start),
                                  recording.begin() + static_cast<std::ptrdiff_t>(start + window));
    SweepDeconvolver deconvolver(chirp_, part.size());
    // Only delays whose whole chirp lies inside the window count.
    return deconvolver.impulseResponse(part, 0, 0, window - chirpLength);
}

TimingReference::Arrival TimingReference::strongest(const std::vector<float> &pulse)
{
    Arrival a;
    if (pulse.empty())
        return a;
    double sumSquares = 0.0;
    for (std::size_t k = 0; k < pulse.size(); ++k) {
        const double v = std::fabs(pulse[k]);
        sumSquares += v * v;
        if (v > a.peak) {
            a.peak = v;
            a.delay = k;
        }
    }
    const double rms = std::sqrt(sumSquares / static_cast<double>(pulse.size()));
    a.clarity = rms > 0.0 ? a.peak / rms : 0.0;
    a.heard = a.clarity >= minClarity;
    return a;
}

TimingReference::Arrival TimingReference::locate(const std::vector<float> &recording, std::size_t start,
                                                 std::size_t window) const
{
    return strongest(pulse(recording, start, window));
}
