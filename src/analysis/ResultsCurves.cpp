/*
 * Turns computed results and the user's choice of what to see into named, coloured curves for the
 * frequency and impulse plots, with lines of text for the figures and the headroom. assemble goes
 * through the speakers on show and passes one Shown down the append methods, each of which adds to
 * its end, so the order of the calls is the order of the curves and figures. Colours come from a
 * hue per speaker and a shade per filter, which makes a filter's left and right curves
 * recognisable as a pair. Nothing is remembered between calls and the results are only read.
 */
#include "ResultsCurves.h"

#include "PositionSpread.h"
#include "ResponseAnalysis.h"
#include "engine/RunRecord.h"
#include "tools/ToolFolder.h"

#include <cmath>
#include <iterator>

namespace {

// Pairs each level with the display frequency of the same index and stops at the shorter of the
// two lists, so an empty curve gives no points. The offset in dB moves the whole curve up or down
// without changing its shape.
QVector<QPointF> curvePoints(const QVector<double> &decibels, double offset = 0.0)
{
    const QVector<double> &frequencies = ResponseAnalysis::displayFrequencies();
    QVector<QPointF> points;
    points.reserve(decibels.size());
    for (qsizetype i = 0; i < decibels.size() && i < frequencies.size(); ++i)
        points.append({frequencies[i], decibels[i] + offset});
    return points;
}

// For a single speaker the two comparisons have to agree: channel 1 with `right` chosen gives
// false == false and is shown, while channel 1 with `left` gives false == true and is not.
bool isOnShow(ResultsCurves::Channels channels, std::size_t channel)
{
    return channels == ResultsCurves::Channels::both || (channel == 0) == (channels == ResultsCurves::Channels::left);
}

// "(-3.2 dB)": how far a level-matched curve was moved.
QString offsetNote(double offset)
{
    // Only the plus has to be added, as a negative number brings its own sign: 2.34 becomes "(+2.3
    // dB)" and -3.2 becomes "(-3.2 dB)".
    return QStringLiteral("(%1%2 dB)")
        .arg(offset > 0 ? QStringLiteral("+") : QString(), QString::number(offset, 'f', 1));
}

// Gives a line such as "soft, left: ±1.8 dB, max 4.2 dB". Both numbers are taken about the curve's
// own mean, so they stay true when the curve is drawn level-matched.
QString figure(const QString &what, const QString &channel, const ResponseAnalysis::Deviation &deviation)
{
    // Passing the four strings in one call fills the places in a single pass, so a percent sign
    // inside a filter's name is not taken for another place.
    return QStringLiteral("%1, %2: \u00B1%3 dB, max %4 dB")
        .arg(what, channel, QString::number(deviation.standardDeviation, 'f', 1),
             QString::number(deviation.maximum, 'f', 1));
}

// Hue per channel; each shade a shift of hue, a saturation and a value
// within its family, apart enough to tell.
constexpr int leftHue = 215;
constexpr int rightHue = 8;

// A colour without its speaker: the shift is added to the left or the right hue, so one Shade
// serves both sides.
struct Shade {
    int hueShift;
    int saturation;
    int value;
};

// The usual hexcone conversion, hue in degrees, saturation and value 0-255.
ResultsCurves::Colour fromHsv(int hue, int saturation, int value)
{
    // For hue 215, saturation 255 and value 170, s is 1, v and chroma are 0.667 and h is 3.58.
    // That gives x = 0.278 and picks case 3, with green = x and blue = chroma; m is 0, so the
    // result is (0, 71, 170).
    const double s = saturation / 255.0;
    const double v = value / 255.0;
    // h counts sixths of the colour circle, from 0 up to but not including 6. The hue must not be
    // negative, because fmod keeps the sign and the switch would then choose the wrong sixth;
    // shaded sees to that.
    const double h = std::fmod(hue, 360) / 60.0;
    const double chroma = v * s;
    // The middle component, which climbs from 0 to chroma over one sixth of the circle and falls
    // back over the next, so colours run on smoothly where two cases meet.
    const double x = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0.0, g = 0.0, b = 0.0;
    switch (static_cast<int>(h)) {
    case 0:
        r = chroma, g = x;
        break;
    case 1:
        r = x, g = chroma;
        break;
    case 2:
        g = chroma, b = x;
        break;
    case 3:
        g = x, b = chroma;
        break;
    case 4:
        r = x, b = chroma;
        break;
    // The last sixth, hues from 300 up to 360.
    default:
        r = chroma, b = x;
        break;
    }
    // Added to all three components, this brings the largest up to v, since chroma + m = v. With
    // full saturation it is 0, and with none all three equal v and the colour is a grey.
    const double m = v - chroma;
    // Rounded rather than cut off, so that a tiny floating-point shortfall does not lower a
    // component by one.
    const auto byte = [m](double c) { return static_cast<int>(std::lround((c + m) * 255.0)); };
    return {byte(r), byte(g), byte(b)};
}

ResultsCurves::Colour shaded(std::size_t channel, const Shade &shade)
{
    const int hue = (channel == 0 ? leftHue : rightHue) + shade.hueShift;
    // Adding 360 before the remainder keeps the hue from going negative: a shift of -25 on the
    // right gives 8 - 25 = -17, which becomes 343. One turn is enough for shifts as small as those
    // used here.
    return fromHsv((hue + 360) % 360, shade.saturation, shade.value);
}

Shade standardShade(FilterType type)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // FilterType that has no shade yet.
    switch (type) {
    case FilterType::erb:
        return {-25, 255, 200};
    case FilterType::minimal:
        return {20, 200, 235};
    case FilterType::soft:
        return {0, 255, 170};
    case FilterType::normal:
        return {-12, 150, 255};
    case FilterType::strong:
        return {30, 255, 130};
    }
    // Reached only by a value that is none of the cases above. All zeros means no saturation and
    // no brightness, which comes out black.
    return {};
}

} // namespace

ResultsCurves::Colour ResultsCurves::measuredColour(std::size_t channel)
{
    // Weak saturation and a low value make a muted, dark tone of the speaker's hue, set apart from
    // the stronger filter colours.
    return shaded(channel, {0, 120, 90});
}

ResultsCurves::Colour ResultsCurves::targetColour()
{
    return {20, 20, 20};
}

ResultsCurves::Colour ResultsCurves::filterColour(std::size_t channel, FilterType type)
{
    return shaded(channel, standardShade(type));
}

ResultsCurves::Colour ResultsCurves::customColour(std::size_t channel, int customIndex)
{
    static const Shade customs[] = {{10, 90, 200}, {-35, 180, 150}, {40, 140, 190}, {-8, 220, 110}, {25, 60, 170}};
    // The shades repeat after the fifth, so custom filters with indices 0 and 5 look the same. The
    // remainder keeps any number of filters inside the table.
    return shaded(channel, customs[customIndex % std::size(customs)]);
}

// A name that equals a standard filter's upper-case name gets that filter's fixed shade and
// customIndex is ignored; every other name takes its shade from the custom table by index.
ResultsCurves::Colour ResultsCurves::colourOf(std::size_t channel, const QString &filterName, int customIndex)
{
    for (const FilterType type : FilterTypes::all) {
        if (FilterTypes::upperName(type) == filterName)
            return filterColour(channel, type);
    }
    return customColour(channel, customIndex);
}

ResultsCurves::Shown ResultsCurves::assemble(const ResultsComputation::Results &results, const Choice &choice)
{
    Shown shown;
    for (std::size_t c = 0; c < 2; ++c) {
        if (isOnShow(choice.channels, c))
            appendChannel(shown, results, choice, c);
    }
    // One line per filter rather than per speaker, so this stands outside the channel loop and
    // does not depend on which speakers are on show.
    for (const ResultsComputation::Filter &filter : results.filters)
        if (choice.ticked.contains(filter.name) && filter.ok)
            shown.headroom << QStringLiteral("%1: largest gain %2, peak sample %3, recommended preamp %4")
                                  .arg(filter.name.toLower(), RunRecord::decibelsText(filter.headroom.largestGainDb),
                                       QString::number(filter.headroom.peakSample, 'f', 4),
                                       RunRecord::decibelsText(filter.headroom.recommendedPreampDb));
    // Comes after the channel loop, so the figures over the positions follow those of the main
    // recordings.
    if (choice.positions)
        appendPositionFigures(shown, results, choice);
    // Added whatever is ticked and whichever speakers are on show, and never moved by level
    // matching: it is the line the matched curves are moved to.
    shown.frequency.append(
        {QStringLiteral("Target"), targetColour(), 100, curvePoints(results.target), Line::dashDotted, {}});
    return shown;
}

void ResultsCurves::appendChannel(Shown &shown, const ResultsComputation::Results &results, const Choice &choice,
                                  std::size_t c)
{
    const QString channel = c == 0 ? QStringLiteral("Left") : QStringLiteral("Right");
    const ResultsComputation::Channel &measured = results.channels[c];
    // A speaker whose recording is bad loses these two curves and its figure, but its positions
    // and filters are still looked at below.
    if (measured.ok) {
        const QString name = channel + QStringLiteral(" measured");
        shown.frequency.append({name, measuredColour(c), 100, curvePoints(measured.measured), Line::solid, {}});
        shown.impulse.append({name, measuredColour(c), 100, measured.impulse, Line::solid, {}});
        shown.figures << figure(QStringLiteral("measured"), channel.toLower(), measured.deviation);
    }
    if (choice.positions)
        appendPositions(shown, results, c);
    // A filter's own target is drawn once, with the first channel on show.
    const bool withTargets = choice.channels != Channels::both || c == 0 || !results.channels[0].ok;
    // Every custom filter of the rate counts towards the colours, ticked or
    // not, so a filter keeps its colour whatever else is on show.
    int customIndex = 0;
    for (const ResultsComputation::Filter &filter : results.filters) {
        // The counter moves on for custom filters alone, and before the test for ticked and usable
        // ones. With CUSTOM_1, SOFT and CUSTOM_2 the custom filters get 0 and 1, even if CUSTOM_1
        // is hidden or its file is bad.
        const Colour colour =
            colourOf(c, filter.name, filter.name.startsWith(ToolFolder::customPrefix) ? customIndex++ : 0);
        if (choice.ticked.contains(filter.name) && filter.ok)
            appendFilter(shown, filter, choice, c, colour, withTargets);
    }
}

// Adds what there is for one filter on one speaker. The prediction and the measurement through the
// filter are tested separately, so either can appear without the other, and the filter's own
// response needs no recording at all.
void ResultsCurves::appendFilter(Shown &shown, const ResultsComputation::Filter &filter, const Choice &choice,
                                 std::size_t c, const Colour &colour, bool withTarget)
{
    const QString channel = c == 0 ? QStringLiteral("Left") : QStringLiteral("Right");
    const ResultsComputation::FilterChannel &result = filter.channels[c];
    const QString name = channel + QLatin1Char(' ') + filter.name;
    // A silent channel gets a line of text in place of figures and returns before any curve, its
    // filter response and positions included.
    if (result.silent) {
        shown.figures << QStringLiteral("%1, %2: silent").arg(filter.name.toLower(), channel.toLower());
        return;
    }
    // A filter made for another target is judged against that one, and says so.
    const QString made = filter.targetDiffers ? QStringLiteral(" (made for another target)") : QString();
    if (result.ok) {
        // The mean is how far the curve lies above its target, so taking it away centres the curve
        // there: a mean of 3.2 dB gives an offset of -3.2. Only the frequency curve is moved; the
        // impulse and the figure stay as computed.
        const double offset = choice.levelMatched ? -result.deviation.mean : 0.0;
        shown.frequency.append({name, colour, 100, curvePoints(result.corrected, offset), Line::dashed,
                                (choice.levelMatched ? offsetNote(offset) : QString()) + made});
        shown.impulse.append({name, colour, 100, result.impulse, Line::solid, {}});
        shown.figures << figure(filter.name.toLower() + made, channel.toLower(), result.deviation);
    }
    // The speaker measured through the filter, drawn solid as measurements
    // are, in the filter's colour beside its dashed prediction.
    if (result.verifiedOk) {
        // Moved by its own mean, not by the prediction's. Both then sit at the target's level, and
        // what still differs between them is shape.
        const double offset = choice.levelMatched ? -result.verifiedDeviation.mean : 0.0;
        shown.frequency.append({name + QStringLiteral(" measured through"), colour, 100,
                                curvePoints(result.verified, offset), Line::solid,
                                choice.levelMatched ? offsetNote(offset) : QString()});
        shown.figures << figure(filter.name.toLower() + QStringLiteral(" measured through") + made, channel.toLower(),
                                result.verifiedDeviation);
    }
    if (filter.targetDiffers && withTarget)
        shown.frequency.append(
            {filter.name + QStringLiteral(" target"), colour, 100, curvePoints(filter.target), Line::dashDotted, {}});
    // Drawn without an offset even when levels are matched, because it shows the filter's own gain
    // and not a level to hold against the target.
    if (choice.filterResponses)
        shown.frequency.append(
            {name + QStringLiteral(" filter"), colour, 130, curvePoints(result.filter), Line::dotted, {}});
    if (choice.positions)
        appendFilterPositions(shown, filter, choice, c, colour);
}

// One name for all of a channel's positions, so one legend click shows or
// hides them together: nine lines each would bury the legend.
void ResultsCurves::appendPositions(Shown &shown, const ResultsComputation::Results &results, std::size_t c)
{
    const QVector<ResultsComputation::PositionCurve> &positions = results.positions[c];
    // No curve is added at all for a speaker without positions, so no empty name turns up in the
    // legend.
    if (positions.isEmpty())
        return;
    const QString channel = c == 0 ? QStringLiteral("Left") : QStringLiteral("Right");
    Curve lines;
    lines.name = channel + QStringLiteral(" positions");
    lines.colour = measuredColour(c);
    lines.lighter = 160;
    // The first position fills the curve's main points and the others go into moreLines, which is
    // how several lines share one name and colour.
    lines.points = curvePoints(positions.front().decibels);
    lines.thin = true;
    for (qsizetype k = 1; k < positions.size(); ++k)
        lines.moreLines.append(curvePoints(positions[k].decibels));
    shown.frequency.append(lines);
    // One position spans no range.
    if (positions.size() < 2)
        return;
    const PositionSpread::Band band = PositionSpread::band(positions);
    Curve spread;
    spread.name = channel + QStringLiteral(" position spread");
    spread.colour = measuredColour(c);
    // The two edges of the range travel in one curve, the upper as its points and the lower as
    // lowerPoints, so they are shown and hidden together.
    spread.points = curvePoints(band.high);
    spread.lowerPoints = curvePoints(band.low);
    spread.thin = true;
    shown.frequency.append(spread);
}

// The counterpart of appendPositions for a filter's predictions, dashed like the main prediction
// and in the filter's colour. No spread band is drawn for them.
void ResultsCurves::appendFilterPositions(Shown &shown, const ResultsComputation::Filter &filter, const Choice &choice,
                                          std::size_t c, const Colour &colour)
{
    const QVector<ResultsComputation::PositionCurve> &positions = filter.channels[c].positions;
    if (positions.isEmpty())
        return;
    const QString channel = c == 0 ? QStringLiteral("Left") : QStringLiteral("Right");
    // Each moved by its own mean, as the main prediction is: the figures leave every position's level out.
    const auto pointsOf = [&](const ResultsComputation::PositionCurve &curve) {
        return curvePoints(curve.decibels, choice.levelMatched ? -curve.deviation.mean : 0.0);
    };
    Curve lines;
    lines.name = channel + QLatin1Char(' ') + filter.name + QStringLiteral(" positions");
    lines.colour = colour;
    lines.lighter = 150;
    lines.points = pointsOf(positions.front());
    lines.line = Line::dashed;
    lines.thin = true;
    for (qsizetype k = 1; k < positions.size(); ++k)
        lines.moreLines.append(pointsOf(positions[k]));
    shown.frequency.append(lines);
}

// One line for the measurement and one per filter, each over the speakers
// on show: a position is where both speakers were heard, and the seat is
// judged as a whole.
void ResultsCurves::appendPositionFigures(Shown &shown, const ResultsComputation::Results &results,
                                          const Choice &choice)
{
    QList<std::size_t> onShow;
    for (std::size_t c = 0; c < 2; ++c) {
        if (isOnShow(choice.channels, c))
            onShow << c;
    }
    // Shared by the measurement and the filters: curvesOf hands over one speaker's position
    // curves, and the figures are worked out over the speakers on show taken together.
    const auto line = [&](const QString &what, const auto &curvesOf) {
        QList<QVector<ResultsComputation::PositionCurve>> speakers;
        for (const std::size_t c : onShow)
            speakers << curvesOf(c);
        const PositionSpread::Figures figures = PositionSpread::figures(speakers);
        // With no position to judge, the line is left out instead of showing zeros that would read
        // as a perfect result.
        if (figures.positions > 0)
            shown.figures << PositionSpread::text(what, figures);
    };
    line(QStringLiteral("measured"), [&](std::size_t c) { return results.positions[c]; });
    for (const ResultsComputation::Filter &filter : results.filters) {
        // The same test the curves go through, so a filter has position figures only when it is
        // ticked and its file was usable.
        if (!filter.ok || !choice.ticked.contains(filter.name))
            continue;
        const QString made = filter.targetDiffers ? QStringLiteral(" (made for another target)") : QString();
        line(filter.name.toLower() + made, [&](std::size_t c) { return filter.channels[c].positions; });
    }
}
