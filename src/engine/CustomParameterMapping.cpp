/*
 * Converts slider positions to parameter values in single-precision steps and converts parameter
 * texts back to positions. Going forward, a position is scaled, shifted and rounded by roundHalfUp
 * or a decimal rounding built on it; the excess-phase windows are then derived from such results
 * by integer division. Going back, sliderPositionsFor parses the texts and places each number
 * between its bounds as a percentage. Rounding loses detail, so a position does not always survive
 * the round trip: boost 28 gives gain 1.8, which reads back as 27.
 */
#include "CustomParameterMapping.h"

#include "tools/NumberText.h"

#include <charconv>
#include <cmath>

// Written one operation per statement on purpose: each named float is a
// rounding point, and the build forbids contracting them into fused
// multiply-adds, so the results match single-precision evaluation exactly.

namespace {

// The nearest singles to the decimal constants of the mapping.
constexpr float mpLowerWindowStep = 880.64f;
// Like the other steps, this is the width of its range divided by 100: (32 - 16) / 100 = 0.16. A
// change to the bounds in the header has to be matched here.
constexpr float divisorStep = 0.16f;
constexpr float exponentStep = 0.015f;
constexpr float gainStep = 0.03f;

// Keeps a float that is about to become a slider position inside int range;
// anything this far out is clamped by the slider anyway.
constexpr float positionLimit = 1.0e9f;

} // namespace

int CustomParameterMapping::roundHalfUp(float x)
{
    // Halves go upward, not away from zero: 2.5 becomes 3, while -2.5 becomes -2.
    const float shifted = x + 0.5f;
    float whole = std::floor(shifted);
    // NaN fails both comparisons below and converting it to int is undefined, so it is turned into
    // 0 first; infinities are caught by the limits.
    if (std::isnan(whole))
        return 0;
    if (whole > positionLimit)
        whole = positionLimit;
    if (whole < -positionLimit)
        whole = -positionLimit;
    return static_cast<int>(whole);
}

float CustomParameterMapping::roundToHundredths(float x)
{
    const float scaled = x * 100.0f;
    const float rounded = static_cast<float>(roundHalfUp(scaled));
    return rounded / 100.0f;
}

float CustomParameterMapping::roundToTenths(float x)
{
    const float scaled = x * 10.0f;
    const float rounded = static_cast<float>(roundHalfUp(scaled));
    return rounded / 10.0f;
}

int CustomParameterMapping::calculateMpLowerWindow(int lowFrequencyPosition)
{
    const float position = static_cast<float>(lowFrequencyPosition);
    // Position 50: 50 * 880.64 = 44032, plus 16384 gives 60416.
    const float scaled = position * mpLowerWindowStep;
    const float window = scaled + 16384.0f;
    return roundHalfUp(window);
}

int CustomParameterMapping::excessPhaseDivisor(int lowFrequencyPreEchoPosition)
{
    const float position = static_cast<float>(lowFrequencyPreEchoPosition);
    const float scaled = position * divisorStep;
    const float divisor = scaled + 16.0f;
    return roundHalfUp(divisor);
}

int CustomParameterMapping::calculateExcessPhaseLowerWindow(int lowFrequencyPosition, int lowFrequencyPreEchoPosition)
{
    const int mpLowerWindow = calculateMpLowerWindow(lowFrequencyPosition);
    const int divisor = excessPhaseDivisor(lowFrequencyPreEchoPosition);
    // Integer division drops the fraction: 60416 / 24 = 2517 with both sliders at 50. For
    // positions from 0 up the divisor is at least 16, so it cannot be zero there.
    return mpLowerWindow / divisor;
}

int CustomParameterMapping::halfWindow(int excessPhaseLowerWindow)
{
    return excessPhaseLowerWindow / 2;
}

int CustomParameterMapping::ispeUpperWindow(int excessPhaseLowerWindow)
{
    // Multiplying before dividing keeps precision: 2517 halves to 1258, then 3774 / 4 = 943, where
    // 1258 / 4 * 3 would give 942.
    return (halfWindow(excessPhaseLowerWindow) * 3) / 4;
}

int CustomParameterMapping::calculateMpUpperWindow(int highFrequencyPosition)
{
    const float position = static_cast<float>(highFrequencyPosition);
    const float window = position + 22.0f;
    return roundHalfUp(window);
}

float CustomParameterMapping::calculateMpWindowExponent(int midFrequencyPosition)
{
    const float position = static_cast<float>(midFrequencyPosition);
    const float scaled = position * exponentStep;
    const float exponent = scaled + 0.5f;
    return roundToHundredths(exponent);
}

// Position 20 is looked up as 80: 80 * 0.015 + 0.5 = 1.7.
float CustomParameterMapping::calculateEpWindowExponent(int midFrequencyPreEchoPosition)
{
    // The same scale as the minimum-phase exponent, run from the other end.
    return calculateMpWindowExponent(100 - midFrequencyPreEchoPosition);
}

// Position 27: 0.81 + 1 = 1.81, rounded to tenths 1.8, which maxCorrectionDecibels turns into
// 5.11.
float CustomParameterMapping::maxCorrectionGainForPosition(int boostPosition)
{
    const float position = static_cast<float>(boostPosition);
    const float scaled = position * gainStep;
    const float gain = scaled + 1.0f;
    return roundToTenths(gain);
}

float CustomParameterMapping::calculateMaxCorrectionGain(double gain)
{
    const double logarithm = std::log10(gain);
    const double decibels = 20.0 * logarithm;
    return static_cast<float>(decibels);
}

float CustomParameterMapping::maxCorrectionDecibels(float gain)
{
    return roundToHundredths(calculateMaxCorrectionGain(static_cast<double>(gain)));
}

int CustomParameterMapping::calculateSliderValueFromBoundsAndValue(float lower, float upper, float value)
{
    const float offset = value - lower;
    const float width = upper - lower;
    // Gain 1.8 between 1 and 4: 0.8 / 3 = 0.267, so position 27. The bounds must differ, since
    // equal ones would divide by zero.
    const float fraction = offset / width;
    const float percent = fraction * 100.0f;
    return roundHalfUp(percent);
}

int CustomParameterMapping::calculateInverseSliderValueFromBoundsAndValue(float lower, float upper, float value)
{
    return 100 - calculateSliderValueFromBoundsAndValue(lower, upper, value);
}

std::optional<float> CustomParameterMapping::parseValue(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QByteArray bytes = text->toLatin1();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    float value = 0.0f;
    // from_chars ignores the locale, so the decimal separator is a point on every system.
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole text has to be used up, so "12 dB" is refused; from_chars also accepts "inf" and
    // "nan", which the last test refuses.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

CustomParameterMapping::SliderPositions CustomParameterMapping::sliderPositionsFor(const ConfigurationEntries &entries)
{
    const auto mpLowerWindow = parseValue(entries.getValue(EntryNames::MPLowerWindow));
    const auto epLowerWindow = parseValue(entries.getValue(EntryNames::EPLowerWindow));
    const auto mpWindowExponent = parseValue(entries.getValue(EntryNames::MPWindowExponent));
    const auto epWindowExponent = parseValue(entries.getValue(EntryNames::EPWindowExponent));
    const auto mpUpperWindow = parseValue(entries.getValue(EntryNames::MPUpperWindow));
    const auto plMaxGain = parseValue(entries.getValue(EntryNames::PLMaxGain));

    SliderPositions positions;
    if (mpLowerWindow && epLowerWindow) {
        // The ratio of the two windows, not an integer division.
        const float ratio = *mpLowerWindow / *epLowerWindow;
        // A zero excess-phase window gives infinity or NaN here; the slider is then left without a
        // position instead of at a made-up one.
        if (std::isfinite(ratio))
            positions.lowFrequencyPreEcho =
                calculateSliderValueFromBoundsAndValue(lowFrequencyPreEchoLower, lowFrequencyPreEchoUpper, ratio);
    }
    if (mpLowerWindow)
        positions.lowFrequency =
            calculateSliderValueFromBoundsAndValue(mpLowerWindowLower, mpLowerWindowUpper, *mpLowerWindow);
    if (mpWindowExponent)
        positions.midFrequency =
            calculateSliderValueFromBoundsAndValue(windowExponentLower, windowExponentUpper, *mpWindowExponent);
    if (epWindowExponent)
        positions.midFrequencyPreEcho =
            calculateInverseSliderValueFromBoundsAndValue(windowExponentLower, windowExponentUpper, *epWindowExponent);
    if (mpUpperWindow)
        positions.highFrequency =
            calculateSliderValueFromBoundsAndValue(mpUpperWindowLower, mpUpperWindowUpper, *mpUpperWindow);
    if (plMaxGain)
        positions.maxCorrectionBoost = calculateSliderValueFromBoundsAndValue(maxGainLower, maxGainUpper, *plMaxGain);
    return positions;
}

QString CustomParameterMapping::positionText(int position)
{
    return QString::number(position) + QStringLiteral(" %");
}

QString CustomParameterMapping::valueText(float value)
{
    return NumberText::ofFloat(value);
}
