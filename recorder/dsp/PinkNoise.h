#pragma once

#include <cstddef>
#include <vector>

// Band-limited pink noise that repeats seamlessly: a level check plays it in
// a loop for as long as the user watches the meter, without a click at the
// seam. Its power falls 3 dB per octave like a log sweep's, so the levels it
// gives at the microphone resemble the sweep's.
class PinkNoise {
public:
    // `length` samples at `rate`, energy only from lowHz to highHz, scaled so
    // its largest sample is `peak`. The same arguments give the same noise.
    static std::vector<float> loop(int rate, double lowHz, double highHz, double peak, std::size_t length);
};
