// The cost of combining nine microphone positions at 96000 Hz against the
// bare transforms the combination cannot do without: per speaker one
// forward FFT per position and three for the minimum-phase correction
// (cepstrum, folded cepstrum back, and the corrected response), all of the
// combination's length, each loaded as the combination loads a position.
// Goal: combination ÷ bare transforms at most 1.5 (median of interleaved
// pairs).
//
//   position_combine_bench [ROUNDS] [RATE] [POSITIONS]
#include "PairedTiming.h"
#include "SyntheticRoom.h"
#include "analysis/FftPlans.h"
#include "analysis/MeasurementCheck.h"
#include "analysis/PositionCombiner.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 96000;
    const int count = argc > 3 ? std::atoi(argv[3]) : 9;
    const auto length = std::size_t(MeasurementCheck::expectedLength(rate));
    std::vector<std::vector<float>> left, right;
    for (int position = 1; position <= count; ++position) {
        left.push_back(SyntheticRoom::impulseResponse(SyntheticRoom::Channel::Left, rate, length, position));
        right.push_back(SyntheticRoom::impulseResponse(SyntheticRoom::Channel::Right, rate, length, position));
    }
    const std::size_t n = PositionCombiner::transformLength(length);
    const int needed = 2 * PositionCombiner::transformsPerSpeaker(count, {});
    std::printf("%d positions at %d Hz, %zu samples each: %d transforms of %zu\n", count, rate, length, needed, n);

    FftPlans::ComplexArray buffer = FftPlans::spectrum(n);
    const std::vector<PairedTiming::Side> sides{
        {QStringLiteral("combination"),
         [&] {
             QString error;
             const auto pair = PositionCombiner::combine(left, right, rate, &error);
             if (!pair)
                 std::fprintf(stderr, "%s\n", qPrintable(error));
             return pair.has_value() && pair->left.size() == length;
         }},
        {QStringLiteral("bare transforms"),
         [&] {
             // Loaded as the combination loads each position, so both
             // sides pay for touching the same memory.
             for (int t = 0; t < needed; ++t) {
                 const std::vector<float> &h = left[std::size_t(t) % left.size()];
                 double *reals = FftPlans::realsOf(buffer.get());
                 std::copy(h.begin(), h.end(), reals);
                 std::fill(reals + h.size(), reals + n, 0.0);
                 FftPlans::forward(n, buffer.get());
             }
             return true;
         }},
    };
    sides[0].run(); // plans made and memory touched before timing
    sides[1].run();
    PairedTiming::Result result;
    if (!PairedTiming::measure(sides, rounds, &result))
        return 1;
    const auto median = [](std::vector<qint64> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("combination median %lld ms, bare transforms median %lld ms\n",
                static_cast<long long>(median(result.milliseconds[0])),
                static_cast<long long>(median(result.milliseconds[1])));
    std::printf("combination / bare transforms: %s (goal at most 1.5)\n",
                qPrintable(PairedTiming::ratioText(result, 0, 1)));
    return PairedTiming::medianRatio(result, 0, 1) <= 1.5 ? 0 : 1;
}
