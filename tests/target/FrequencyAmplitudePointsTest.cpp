/*
 * Pins down how a set of frequency and amplitude points searches, orders, bounds and shares its
 * entries. Apart from the tolerance table, the tests fill a set point by point, then read it back
 * by position or by searching. An index found by a search is one less than the position
 * getFrequencyAmplitudePoint expects. Points are held by pointer, which is why a range can alter
 * its source while a deep copy cannot.
 */
#include "target/FrequencyAmplitudePoints.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(FrequencyAmplitudePoints, EmptySetFindsNothing)
{
    FrequencyAmplitudePoints set;
    EXPECT_EQ(set.findSimilarPoint(100, 0), -1);
    EXPECT_FALSE(set.isInitialized());
    EXPECT_EQ(set.getNumberOfFrequencyDataPoints(), 0);
}

// Upper edges belong to the lower band: 100 still gives 4 and 400 still gives 16. Negative and NaN
// inputs end at 1, like those above 20000.
TEST(FrequencyAmplitudePoints, ToleranceBands)
{
    const std::pair<double, double> bands[] = {
        {0, 4},       {50, 4},      {100, 4},    {100.5, 16}, {400, 16},
        {400.1, 20},  {1000, 20},   {1010, 200}, {6000, 200}, {6001, 600},
        {20000, 600}, {20000.5, 1}, {21000, 1},  {-1, 1},     {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const auto &[f, t] : bands)
        EXPECT_EQ(FrequencyAmplitudePoints::frequencyTolerance(f), t) << f;
}

TEST(FrequencyAmplitudePoints, SimilarityIsStrictAndComparesAmplitudeExactly)
{
    FrequencyAmplitudePoints set;
    set.addFrequencyAmplitudePoint(20, 0);
    set.addFrequencyAmplitudePoint(900, 0);
    EXPECT_EQ(set.findSimilarPoint(910, 0), 1);
    EXPECT_EQ(set.findSimilarPoint(910, -1), -1);
    EXPECT_EQ(set.findSimilarPoint(920, 0), -1); // 900 + 20 > 920 fails: strict
    // The tolerance follows the sought frequency, not the stored one: 1010 allows 200, so 900
    // matches at a gap of 110.
    EXPECT_EQ(set.findSimilarPoint(1010, 0), 1); // T = 200 at 1010
}

TEST(FrequencyAmplitudePoints, FinalFrequenciesIgnoreAmplitude)
{
    FrequencyAmplitudePoints set;
    set.addFrequencyAmplitudePoint(20999.5, 7);
    set.addFrequencyAmplitudePoint(22050, -30);
    EXPECT_EQ(set.findSimilarPoint(21000, -10), 0);
    EXPECT_EQ(set.findSimilarPoint(21000, 5), 0);
    EXPECT_EQ(set.findSimilarPoint(22050, 0), 1);
    // Half a hertz is within the tolerance of 1, so the differing level, 0 against -30, is what
    // rules the point out.
    EXPECT_EQ(set.findSimilarPoint(22049.5, 0), -1); // only exactly 22050 skips the level
}

TEST(FrequencyAmplitudePoints, OrderIsStableOnWholeHertz)
{
    FrequencyAmplitudePoints set;
    set.addFrequencyAmplitudePoint(50, 0);
    set.addFrequencyAmplitudePoint(50.7, -2);
    set.addFrequencyAmplitudePoint(50.2, -1);
    set.addFrequencyAmplitudePoint(49.9, 1);
    // Sorting goes by the truncated frequency, here 50, 50, 50 and 49, and ties keep insertion
    // order. Rounding would instead put 50.7, as 51, last.
    const double expected[] = {49.9, 50, 50.7, 50.2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(set.getPoints()[static_cast<size_t>(i)]->getFrequency(), expected[i]);
    // Positions: 1-based for getFrequencyAmplitudePoint, 0-based for the rest.
    EXPECT_EQ(set.getFrequencyAmplitudePoint(1)->getFrequency(), 49.9);
    EXPECT_EQ(set.getFrequencyAmplitudePoint(set.getNumberOfFrequencyDataPoints())->getFrequency(), 50.2);
    EXPECT_EQ(set.findSimilarPoint(49.9, 1), 0);
    set.removePoint(0);
    EXPECT_EQ(set.getFrequencyAmplitudePoint(1)->getFrequency(), 50.0);
}

TEST(FrequencyAmplitudePoints, BoundsOnlyWiden)
{
    FrequencyAmplitudePoints set;
    set.addFrequencyAmplitudePoint(1000, -30);
    set.addFrequencyAmplitudePoint(20, 0);
    set.addFrequencyAmplitudePoint(500, -10);
    EXPECT_EQ(set.getLowestAmplitude(), -30);
    EXPECT_EQ(set.getHighestAmplitude(), 0);
    EXPECT_EQ(set.getLowestFrequency(), 20);
    EXPECT_EQ(set.getHighestFrequency(), 1000);
    set.removePoint(2); // the -30 point at 1000 Hz
    EXPECT_EQ(set.getNumberOfFrequencyDataPoints(), 2);
    // Points at 20 and 500 Hz remain, with levels 0 and -10, yet the bounds still cover the
    // removed one. Don't read them as the current extremes after a removal.
    EXPECT_EQ(set.getLowestAmplitude(), -30);
    EXPECT_EQ(set.getHighestFrequency(), 1000);
}

TEST(FrequencyAmplitudePoints, DataRangeSharesPointsAndHasItsOwnBounds)
{
    FrequencyAmplitudePoints flat;
    for (auto [f, a] : {std::pair{0.0, -30.0}, {10, -10}, {20, 0}, {18000, 0}, {20000, 0}, {21000, -3}, {22050, -30}})
        flat.addFrequencyAmplitudePoint(f, a);
    // Both limits are inclusive, which leaves 20, 18000 and 20000. Position 1 of the range is
    // therefore position 3 of the source.
    const FrequencyAmplitudePoints range = flat.getDataRange(20, 20000);
    ASSERT_EQ(range.getNumberOfFrequencyDataPoints(), 3);
    EXPECT_EQ(range.getFrequencyAmplitudePoint(1)->getFrequency(), 20);
    EXPECT_EQ(range.getFrequencyAmplitudePoint(3)->getFrequency(), 20000);
    EXPECT_EQ(range.getLowestFrequency(), 20);
    EXPECT_EQ(range.getHighestFrequency(), 20000);
    EXPECT_EQ(range.getLowestAmplitude(), 0);
    EXPECT_EQ(range.getHighestAmplitude(), 0);
    range.getFrequencyAmplitudePoint(1)->setAmplitude(-1);
    EXPECT_EQ(flat.getFrequencyAmplitudePoint(3)->getAmplitude(), -1); // the same object

    const FrequencyAmplitudePoints copy = flat.deepCopy();
    copy.getFrequencyAmplitudePoint(3)->setAmplitude(4);
    EXPECT_EQ(flat.getFrequencyAmplitudePoint(3)->getAmplitude(), -1);
}
