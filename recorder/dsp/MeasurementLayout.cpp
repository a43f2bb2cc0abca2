#include "MeasurementLayout.h"

#include <algorithm>
#include <stdexcept>

MeasurementLayout::MeasurementLayout(int rate, std::size_t sweepLength, bool withReference)
    : withReference_(withReference), sweepLength_(sweepLength)
{
    const auto r = static_cast<std::size_t>(rate);
    leadIn_ = r / 4;
    // A second after each chirp (the reference, the clock markers): more than
    // any device's delay between playing and recording (a third of a second
    // through PulseAudio, with jumps of a sixth under load), so each chirp's
    // arrival is heard before the next signal starts.
    window_ = r;
    const std::size_t gap = withReference ? window_ : 0;
    startMarker_ = leadIn_ + gap;
    sweepStart_ = startMarker_ + window_;
    preRoll_ = r / 10;
    pathDifference_ = r / 10;
    // DRC's first window is 131072 samples at 44100 and 48000 and 262144 at
    // 88200 and 96000: a power of two covering 2.5 s gives exactly those.
    impulseLength_ = 1;
    while (impulseLength_ < r * 5 / 2)
        impulseLength_ *= 2;
    // Every delay the file covers must have been recorded in full, also when
    // time zero moves to a reference arriving as late as the gap allows.
    tail_ = impulseLength_ - preRoll_ + r / 4 + gap;
}

MeasurementLayout::Signals MeasurementLayout::signals(const std::vector<float> &sweep, const std::vector<float> &chirp,
                                                      bool referenceOnMeasuredChannel) const
{
    // A sweep played through a filter rings on into the tail, never past it.
    if (sweep.size() < sweepLength_ || sweep.size() > sweepLength_ + tail_ || chirp.size() >= window_)
        throw std::invalid_argument("signals that do not fit the layout");
    Signals s;
    s.measured.assign(totalFrames(), 0.0f);
    const auto place = [](std::vector<float> &channel, const std::vector<float> &part, std::size_t at) {
        std::copy(part.begin(), part.end(), channel.begin() + static_cast<std::ptrdiff_t>(at));
    };
    place(s.measured, sweep, sweepStart_);
    if (withReference_) {
        if (!referenceOnMeasuredChannel)
            s.reference.assign(totalFrames(), 0.0f);
        place(referenceOnMeasuredChannel ? s.measured : s.reference, chirp, referenceStart());
    }
    for (const std::size_t at : {startMarkerStart(), endMarkerStart()})
        place(s.measured, chirp, at);
    return s;
}
