#pragma once

#include "ResultsComputation.h"
#include "settings/FilterType.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

// What the Results tab draws from one computation: which curves a choice of
// channels, filters and filter responses shows, their names, colours and
// lines, and the deviation figures beside them. Plain values, so the plots
// only translate them.
//
// Each channel has its own colour family, blues on the left and reds on the
// right, so the side of a curve is seen at a glance; within a family the
// measurement is darkest and each filter has a shade of its own. The line
// says what a curve is: solid measured, dashed a filter's prediction, dotted
// a filter's own response, dash-dot a target.
class ResultsCurves {
public:
    enum class Channels { left, right, both };
    enum class Line { solid, dashed, dotted, dashDotted };

    struct Colour {
        int red = 0;
        int green = 0;
        int blue = 0;
        bool operator==(const Colour &other) const = default;
    };

    struct Curve {
        QString name;
        Colour colour;
        // 100 draws the colour as it is; more draws it that much lighter, as
        // the plots' own lightening does.
        int lighter = 100;
        QVector<QPointF> points;
        Line line = Line::solid;
        // Shown after the name in a legend ("(-3.2 dB)"); the name alone stays the curve's key.
        QString note;
        // Further lines drawn like this one under its one name: the positions of a channel.
        QVector<QVector<QPointF>> moreLines{};
        // When given, the curve is the band shaded between `points` and these.
        QVector<QPointF> lowerPoints{};
        // A thin line for the many curves of the positions.
        bool thin = false;
    };

    struct Choice {
        Channels channels = Channels::both;
        // The filters whose boxes are ticked, by name (SOFT, CUSTOM_2).
        QStringList ticked;
        // Each ticked filter's own response beside the corrected one.
        bool filterResponses = false;
        // Each prediction moved by its mean deviation, so its shape lies on
        // the target as the deviation figure compares them.
        bool levelMatched = false;
        // Each microphone position's curves, when the rate has any.
        bool positions = true;
    };

    struct Shown {
        QVector<Curve> frequency;
        QVector<Curve> impulse;
        QStringList figures;
        // Each ticked filter's largest gain, peak sample and recommended preamp.
        QStringList headroom;
    };

    static Shown assemble(const ResultsComputation::Results &results, const Choice &choice);

    static Colour measuredColour(std::size_t channel);
    static Colour targetColour();
    // A standard type keeps its shade at every rate; the custom filters take
    // the custom shades in turn, by their place among the custom filters.
    static Colour filterColour(std::size_t channel, FilterType type);
    static Colour customColour(std::size_t channel, int customIndex);
    // The colour of a filter by its name part: a standard type's own, else
    // the custom colour of `customIndex`.
    static Colour colourOf(std::size_t channel, const QString &filterName, int customIndex);

private:
    static void appendChannel(Shown &shown, const ResultsComputation::Results &results, const Choice &choice,
                              std::size_t channel);
    static void appendFilter(Shown &shown, const ResultsComputation::Filter &filter, const Choice &choice,
                             std::size_t channel, const Colour &colour, bool withTarget);
    static void appendPositions(Shown &shown, const ResultsComputation::Results &results, std::size_t channel);
    static void appendPositionFigures(Shown &shown, const ResultsComputation::Results &results, const Choice &choice);
    static void appendFilterPositions(Shown &shown, const ResultsComputation::Filter &filter, const Choice &choice,
                                      std::size_t channel, const Colour &colour);
};
