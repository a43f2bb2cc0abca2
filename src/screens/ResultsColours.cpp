/*
 * Gives each curve colour by turning a side's base hue a little and setting saturation and value
 * from a fixed shade.
 */
#include "ResultsColours.h"

#include <QHash>
#include <iterator>

namespace {

// Hue per side; each shade a saturation and value within it, apart enough to tell.
constexpr int leftHue = 215;
constexpr int rightHue = 8;

struct Shade {
    int hueShift;
    int saturation;
    int value;
};

QColor shaded(ResultsColours::Side side, const Shade &shade)
{
    const int hue = (side == ResultsColours::Side::left ? leftHue : rightHue) + shade.hueShift;
    // Adding 360 before the remainder keeps the hue in the 0 to 359 that fromHsv accepts: on the
    // right, ERB gives 8 - 25 = -17, which becomes 343.
    return QColor::fromHsv((hue + 360) % 360, shade.saturation, shade.value);
}

} // namespace

QColor ResultsColours::measured(Side side)
{
    return shaded(side, {0, 120, 90});
}

QColor ResultsColours::filter(Side side, const QString &name, int customIndex)
{
    static const QHash<QString, Shade> standard{{"ERB", {-25, 255, 200}},
                                                {"MINIMAL", {20, 200, 235}},
                                                {"SOFT", {0, 255, 170}},
                                                {"NORMAL", {-12, 150, 255}},
                                                {"STRONG", {30, 255, 130}}};
    static const Shade customs[] = {{10, 90, 200}, {-35, 180, 150}, {40, 140, 190}, {-8, 220, 110}, {25, 60, 170}};
    const auto found = standard.constFind(name);
    // The index counts only for names outside the standard table, and wraps: with five custom
    // shades, index 5 takes the first again.
    return shaded(side, found != standard.constEnd() ? *found : customs[customIndex % std::size(customs)]);
}

QColor ResultsColours::target()
{
    return QColor(20, 20, 20);
}
