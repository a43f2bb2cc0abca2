/*
 * Checks the explanatory text for a configuration value, which depends on the entry's kind and on
 * whether a sampling rate is known.
 */
#include "engine/ParameterUnits.h"

#include <gtest/gtest.h>

TEST(ParameterUnits, WindowsInSamplesAndTimeExponentsWithoutAUnitGainsInDecibels)
{
    // 4096 / 44100 s is 92.9 ms, and 20 * log10(2.0) is +6.0 dB. Without a rate the time is left
    // out, and text that is no number comes back unchanged.
    const std::tuple<EntryNames, const char *, std::optional<int>, const char *> cases[] = {
        {EntryNames::MPLowerWindow, "4096", 44100, "4096 samples, 92.9 ms at 44100 Hz"},
        {EntryNames::EPUpperWindow, "22", 96000, "22 samples, 0.2 ms at 96000 Hz"},
        {EntryNames::MPUpperWindow, "22", std::nullopt, "22 samples"},
        {EntryNames::RTWindowExponent, "0.7", 44100, "a window shape exponent, without a unit"},
        {EntryNames::PLMaxGain, "2.0", 44100, "a gain of 2.0, +6.0 dB"},
        {EntryNames::PLMaxGain, "0.5", 44100, "a gain of 0.5, -6.0 dB"},
        {EntryNames::MPLowerWindow, "many", 44100, "many"},
    };
    for (const auto &[name, value, rate, text] : cases)
        EXPECT_EQ(ParameterUnits::of(name, QString::fromLatin1(value), rate).toStdString(), text) << value;
}
