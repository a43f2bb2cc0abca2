#include "analysis/FilterHeadroom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

std::vector<float> impulse(float value, std::size_t length = 64, std::size_t at = 10)
{
    std::vector<float> h(length, 0.0f);
    h[at] = value;
    return h;
}

TEST(FilterHeadroom, PreampIsTheLargestGainPlusHalfADecibelRoundedAwayFromZero)
{
    struct Case {
        double largestGainDb;
        double preampDb;
    };
    const Case cases[] = {
        {0.0, -0.5},
        {6.0, -6.5},
        {6.4, -7.0},
        {6.9, -7.5},
        {7.0, -7.5},
        {7.01, -8.0},
        // A filter that only cuts is left at unity rather than boosted.
        {-0.5, 0.0},
        {-3.0, 0.0},
        {-std::numeric_limits<double>::infinity(), 0.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(recommendedPreampDb(c.largestGainDb), c.preampDb) << "largest gain " << c.largestGainDb;
}

TEST(FilterHeadroom, ReadsTheLouderChannelAndTheLargestSampleOfEither)
{
    // Left passes at unity; right doubles (+6.02 dB) and has the largest sample
    // as a negative one.
    const Headroom h = filterHeadroom({impulse(1.0f), impulse(-2.0f)}, 48000);
    EXPECT_NEAR(h.largestGainDb, 20 * std::log10(2.0), 1e-9);
    EXPECT_DOUBLE_EQ(h.peakSample, 2.0);
    EXPECT_DOUBLE_EQ(h.recommendedPreampDb, -7.0);

    const Headroom swapped = filterHeadroom({impulse(-2.0f), impulse(1.0f)}, 48000);
    EXPECT_DOUBLE_EQ(swapped.largestGainDb, h.largestGainDb);
}

TEST(FilterHeadroom, GainIsTheSumOfSpreadSamplesNotThePeakSample)
{
    // Two half-scale taps side by side pass low frequencies at full level:
    // the gain comes from the sum, not from any one sample.
    std::vector<float> h(32, 0.0f);
    h[4] = 0.5f;
    h[5] = 0.5f;
    const Headroom r = filterHeadroom({h, h}, 44100);
    EXPECT_NEAR(r.largestGainDb, 0.0, 1e-4);
    EXPECT_DOUBLE_EQ(r.peakSample, 0.5);
    EXPECT_DOUBLE_EQ(r.recommendedPreampDb, -0.5);
}

TEST(FilterHeadroom, GainOutsideTwentyHertzToTwentyKilohertzDoesNotCount)
{
    // [1, -1] rises to 6.02 dB only at the Nyquist frequency; at 20 kHz of
    // 44100 it is 2·sin(π·20000/44100).
    const std::vector<float> differentiator{1.0f, -1.0f};
    const double at20k = 20 * std::log10(2 * std::sin(std::numbers::pi * 20000.0 / 44100.0));
    EXPECT_NEAR(largestGainDb(differentiator, 44100), at20k, 0.01);

    // A one-second Hann-windowed 10 Hz tone lifts 10 Hz by some 80 dB; its
    // level 10 Hz away is in the window's side lobes, far below that.
    const int rate = 44100;
    std::vector<float> rumble(rate);
    double at10 = 0.0;
    for (int n = 0; n < rate; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / (rate - 1));
        rumble[n] = float(w * std::cos(2 * std::numbers::pi * 10.0 * n / rate));
        at10 += w * std::cos(2 * std::numbers::pi * 10.0 * n / rate) * std::cos(2 * std::numbers::pi * 10.0 * n / rate);
    }
    EXPECT_LT(largestGainDb(rumble, rate), 20 * std::log10(at10) - 40.0);
}

TEST(FilterHeadroom, SilentOrEmptyFiltersNeedNoPreamp)
{
    for (const auto &channels : {std::vector<std::vector<float>>{std::vector<float>(128, 0.0f)},
                                 std::vector<std::vector<float>>{{}, {}}, std::vector<std::vector<float>>{}}) {
        const Headroom h = filterHeadroom(channels, 48000);
        EXPECT_EQ(h.largestGainDb, -std::numeric_limits<double>::infinity());
        EXPECT_EQ(h.peakSample, 0.0);
        EXPECT_EQ(h.recommendedPreampDb, 0.0);
    }
}

TEST(FilterHeadroom, PreampFactorIsTheDecibelsAsAnAmplitude)
{
    EXPECT_DOUBLE_EQ(preampFactor(0.0), 1.0);
    EXPECT_NEAR(preampFactor(-6.0), 0.501187, 1e-6);
    EXPECT_NEAR(preampFactor(-20.0), 0.1, 1e-12);
}

} // namespace
