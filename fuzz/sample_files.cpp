// Recordings and finished filters are read back from the tool folder, where
// anything may have been left: a cut-off file, a foreign WAV, a text file.
// What the reader accepts must be whole, finite and of the shape promised.
#include "ScratchFolder.h"
#include "analysis/SampleFiles.h"

#include <algorithm>
#include <cmath>

namespace {

bool allFinite(const std::vector<double> &samples)
{
    return std::all_of(samples.begin(), samples.end(), [](double value) { return std::isfinite(value); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScratchFolder::enter();
    ScratchFolder::write(QStringLiteral("sample.bin"), data, size);

    const SampleFiles::Stereo filter = SampleFiles::readStereoFilter(QStringLiteral("sample.bin"), 44100);
    if (filter.ok()) {
        ScratchFolder::check(!filter.left.empty() && filter.left.size() == filter.right.size(),
                             "a filter has two channels of one length");
        ScratchFolder::check(allFinite(filter.left) && allFinite(filter.right), "a filter's samples are finite");
    } else {
        ScratchFolder::check(filter.left.empty() && filter.right.empty(), "a refused filter carries no samples");
    }

    // A low rate, so inputs of fuzzing size can pass the length check.
    const int rate = 1000;
    const SampleFiles::Mono impulse = SampleFiles::readImpulse(QStringLiteral("sample.bin"), rate);
    if (impulse.ok()) {
        ScratchFolder::check(impulse.samples.size() >= SampleFiles::shortestImpulse(rate) &&
                                 impulse.samples.size() * 4 == size,
                             "an impulse holds every sample of the file, enough of them");
        ScratchFolder::check(allFinite(impulse.samples), "an impulse's samples are finite");
    } else {
        ScratchFolder::check(impulse.samples.empty(), "a refused impulse carries no samples");
    }
    return 0;
}
