#include "ResultsCurves.h"

#include "ResponseAnalysis.h"
#include "tools/ToolFolder.h"

#include <iterator>

namespace {

QVector<QPointF> curvePoints(const QVector<double> &decibels)
{
    const QVector<double> &frequencies = ResponseAnalysis::displayFrequencies();
    QVector<QPointF> points;
    points.reserve(decibels.size());
    for (qsizetype i = 0; i < decibels.size() && i < frequencies.size(); ++i)
        points.append({frequencies[i], decibels[i]});
    return points;
}

QString figure(const QString &what, const QString &channel, const ResponseAnalysis::Deviation &deviation)
{
    return QStringLiteral("%1, %2: \u00B1%3 dB, max %4 dB")
        .arg(what, channel, QString::number(deviation.standardDeviation, 'f', 1),
             QString::number(deviation.maximum, 'f', 1));
}

} // namespace

ResultsCurves::Colour ResultsCurves::measuredColour()
{
    return {70, 70, 70};
}

ResultsCurves::Colour ResultsCurves::targetColour()
{
    return {200, 30, 30};
}

ResultsCurves::Colour ResultsCurves::filterColour(FilterType type)
{
    switch (type) {
    case FilterType::erb:
        return {31, 119, 180};
    case FilterType::minimal:
        return {23, 160, 170};
    case FilterType::soft:
        return {44, 160, 44};
    case FilterType::normal:
        return {230, 130, 20};
    case FilterType::strong:
        return {148, 60, 190};
    }
    return {};
}

ResultsCurves::Colour ResultsCurves::customColour(int customIndex)
{
    static const Colour customs[] = {{140, 86, 75}, {227, 119, 194}, {120, 120, 30}, {20, 80, 160}, {90, 170, 90}};
    return customs[customIndex % std::size(customs)];
}

ResultsCurves::Colour ResultsCurves::colourOf(const QString &filterName, int customIndex)
{
    for (const FilterType type : FilterTypes::all) {
        if (FilterTypes::upperName(type) == filterName)
            return filterColour(type);
    }
    return customColour(customIndex);
}

ResultsCurves::Shown ResultsCurves::assemble(const ResultsComputation::Results &results, const Choice &choice)
{
    Shown shown;
    for (std::size_t c = 0; c < 2; ++c) {
        if (choice.channels == Channels::both || (c == 0) == (choice.channels == Channels::left))
            appendChannel(shown, results, choice, c);
    }
    shown.frequency.append(
        {QStringLiteral("Target"), targetColour(), 100, curvePoints(results.target), Line::dashDotted});
    return shown;
}

void ResultsCurves::appendChannel(Shown &shown, const ResultsComputation::Results &results, const Choice &choice,
                                  std::size_t c)
{
    const QString channel = c == 0 ? QStringLiteral("Left") : QStringLiteral("Right");
    // With both channels on show, the right one is told apart by its dashes
    // among the responses. The impulses stay solid, lighter on the right:
    // dashes on thousands of short segments blur into noise and cost the
    // first picture half a second to paint.
    const Line line = c == 0 ? Line::solid : Line::dashed;
    const int impulseLighter = c == 0 ? 100 : 150;
    const ResultsComputation::Channel &measured = results.channels[c];
    if (measured.ok) {
        const QString name = channel + QStringLiteral(" measured");
        shown.frequency.append({name, measuredColour(), 100, curvePoints(measured.measured), line});
        shown.impulse.append({name, measuredColour(), impulseLighter, measured.impulse, Line::solid});
        shown.figures << figure(QStringLiteral("measured"), channel.toLower(), measured.deviation);
    }
    // Every custom filter of the rate counts towards the colours, ticked or
    // not, so a filter keeps its colour whatever else is on show.
    int customIndex = 0;
    for (const ResultsComputation::Filter &filter : results.filters) {
        const Colour colour =
            colourOf(filter.name, filter.name.startsWith(ToolFolder::customPrefix) ? customIndex++ : 0);
        if (!choice.ticked.contains(filter.name) || !filter.ok)
            continue;
        const ResultsComputation::FilterChannel &result = filter.channels[c];
        const QString name = channel + QLatin1Char(' ') + filter.name;
        if (result.silent) {
            shown.figures << QStringLiteral("%1, %2: silent").arg(filter.name.toLower(), channel.toLower());
            continue;
        }
        if (result.ok) {
            shown.frequency.append({name, colour, 100, curvePoints(result.corrected), line});
            shown.impulse.append({name, colour, impulseLighter, result.impulse, Line::solid});
            shown.figures << figure(filter.name.toLower(), channel.toLower(), result.deviation);
        }
        if (choice.filterResponses)
            shown.frequency.append(
                {name + QStringLiteral(" filter"), colour, 140, curvePoints(result.filter), Line::dotted});
    }
}
