#pragma once

#include "ConfigurationEntries.h"
#include "EntryNames.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

// Turns the six custom-filter slider positions (0 to 100) into DRC parameter
// values and back. Every non-integer step is done in single precision and
// rounded to single before the next one: the labels and the parameter texts
// users compare against are defined by that arithmetic, and double or fused
// evaluation gives different digits at several positions.
class CustomParameterMapping {
public:
    // Bounds of the inverse mapping, one pair per slider.
    static constexpr float lowFrequencyPreEchoLower = 16.0f;
    static constexpr float lowFrequencyPreEchoUpper = 32.0f;
    static constexpr float mpLowerWindowLower = 16384.0f;
    static constexpr float mpLowerWindowUpper = 104448.0f;
    static constexpr float windowExponentLower = 0.5f;
    static constexpr float windowExponentUpper = 2.0f;
    static constexpr float mpUpperWindowLower = 22.0f;
    static constexpr float mpUpperWindowUpper = 122.0f;
    static constexpr float maxGainLower = 1.0f;
    static constexpr float maxGainUpper = 4.0f;

    // floor(x + 0.5), the sum itself in single precision.
    static int roundHalfUp(float x);
    // roundHalfUp(x * 100) / 100 and roundHalfUp(x * 10) / 10, in single precision.
    static float roundToHundredths(float x);
    static float roundToTenths(float x);

    // Low-frequency strength: the min-phase lower window, 16384 to 104448.
    static int calculateMpLowerWindow(int lowFrequencyPosition);
    // Low-frequency pre-echo: what the min-phase lower window is divided by, 16 to 32.
    static int excessPhaseDivisor(int lowFrequencyPreEchoPosition);
    static int calculateExcessPhaseLowerWindow(int lowFrequencyPosition, int lowFrequencyPreEchoPosition);
    // ISPELowerWindow and MSFilterDelay follow the excess-phase lower window at half of it,
    // ISPEUpperWindow at three quarters of that half, all in integers.
    static int halfWindow(int excessPhaseLowerWindow);
    static int ispeUpperWindow(int excessPhaseLowerWindow);
    // High-frequency strength: position + 22.
    static int calculateMpUpperWindow(int highFrequencyPosition);
    // Mid-frequency strength: 0.5 to 2.0; the mid pre-echo slider runs the other way.
    static float calculateMpWindowExponent(int midFrequencyPosition);
    static float calculateEpWindowExponent(int midFrequencyPreEchoPosition);
    // Maximum correction boost: the linear gain, 1.0 to 4.0 in tenths.
    static float maxCorrectionGainForPosition(int boostPosition);
    // 20 log10(gain) in double precision, then rounded once to single.
    static float calculateMaxCorrectionGain(double gain);
    // The boost in decibels as the label shows it: hundredths of the above.
    static float maxCorrectionDecibels(float gain);

    // Slider position of `value` between the bounds, unclamped (the slider clamps).
    static int calculateSliderValueFromBoundsAndValue(float lower, float upper, float value);
    // The same for a slider whose high end stands for the lower bound.
    static int calculateInverseSliderValueFromBoundsAndValue(float lower, float upper, float value);

    // Where a parameter set puts the six sliders, in the order a template
    // load sets them. A slider whose parameters are absent or not a finite
    // number has no position.
    struct SliderPositions {
        std::optional<int> lowFrequencyPreEcho;
        std::optional<int> lowFrequency;
        std::optional<int> midFrequency;
        std::optional<int> midFrequencyPreEcho;
        std::optional<int> highFrequency;
        std::optional<int> maxCorrectionBoost;
    };
    static SliderPositions sliderPositionsFor(const ConfigurationEntries &entries);

    // The six sliders, in the order the tab shows them.
    enum class Slider {
        lowFrequency,
        midFrequency,
        highFrequency,
        lowFrequencyPreEcho,
        midFrequencyPreEcho,
        maxCorrectionBoost
    };
    static constexpr std::array<Slider, 6> sliders{Slider::lowFrequency,        Slider::midFrequency,
                                                   Slider::highFrequency,       Slider::lowFrequencyPreEcho,
                                                   Slider::midFrequencyPreEcho, Slider::maxCorrectionBoost};

    // Where every slider stands, 0 to 100.
    struct Positions {
        int lowFrequency = 50;
        int midFrequency = 50;
        int highFrequency = 50;
        int lowFrequencyPreEcho = 50;
        int midFrequencyPreEcho = 50;
        int maxCorrectionBoost = 50;
        int of(Slider slider) const;
    };

    struct EntryValue {
        EntryNames name;
        QString value;
        bool operator==(const EntryValue &other) const = default;
    };
    // What a move of `moved` writes into the parameter set, given where all
    // six sliders stand now. The two low-frequency sliders share the
    // excess-phase group, since its lower window is the ratio of both.
    static QList<EntryValue> entriesFor(Slider moved, const Positions &positions);
    // The moved slider's own read-out: "50 %", or "7.96 dB" for the boost.
    static QString readOutFor(Slider slider, int position);

    // A parameter text read as the nearest single-precision value.
    static std::optional<float> parseValue(const std::optional<QString> &text);

    // "50 %": the read-out of a slider position.
    static QString positionText(int position);
    // The shortest text that reads back as the same single: "1.0", "0.58", "12.04".
    static QString valueText(float value);
};
