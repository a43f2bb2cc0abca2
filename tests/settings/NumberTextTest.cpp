/*
 * Checks that NumberText writes the shortest digits which still name the value, with at least one
 * digit after the point for floating-point input.
 */
#include "tools/NumberText.h"

#include <gtest/gtest.h>

TEST(NumberText, DoublesTakeShortestTextWithADecimalDigit)
{
    // The cases sit on both sides of the change to exponent form: 0.001 and 9999999.0 stay plain,
    // 0.0001 and 1e7 do not.
    const std::pair<double, const char *> cases[] = {
        {1.0, "1.0"},       {-30.0, "-30.0"},         {0.0, "0.0"},
        {-3.5, "-3.5"},     {-2.5, "-2.5"},           {0.1, "0.1"},
        {100.25, "100.25"}, {0.001, "0.001"},         {0.0001, "1.0E-4"},
        {1e7, "1.0E7"},     {9999999.0, "9999999.0"}, {1.25e-5, "1.25E-5"},
        {-1.5e8, "-1.5E8"}, {22050.0, "22050.0"},     {0.30000000000000004, "0.30000000000000004"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(NumberText::ofDouble(value), QString::fromLatin1(text)) << value;
}

TEST(NumberText, FloatsUseTheirOwnShortestDigits)
{
    // 0.1f widened to double would print as 0.10000000149011612.
    EXPECT_EQ(NumberText::ofFloat(0.1f), "0.1");
    EXPECT_EQ(NumberText::ofFloat(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(NumberText::ofFloat(2.0f), "2.0");
    EXPECT_EQ(NumberText::ofFloat(1e-4f), "1.0E-4");
    EXPECT_EQ(NumberText::ofInteger(44100), "44100");
}
