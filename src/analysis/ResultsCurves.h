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
    };

    struct Choice {
        Channels channels = Channels::both;
        // The filters whose boxes are ticked, by name (SOFT, CUSTOM_2).
        QStringList ticked;
        // Each ticked filter's own response beside the corrected one.
        bool filterResponses = false;
    };

    struct Shown {
        QVector<Curve> frequency;
        QVector<Curve> impulse;
        QStringList figures;
    };

    static Shown assemble(const ResultsComputation::Results &results, const Choice &choice);

    static Colour measuredColour();
    static Colour targetColour();
    // A standard type keeps its colour at every rate; the custom filters take
    // the custom colours in turn, by their place among the custom filters.
    static Colour filterColour(FilterType type);
    static Colour customColour(int customIndex);
    // The colour of a filter by its name part: a standard type's own, else
    // the custom colour of `customIndex`.
    static Colour colourOf(const QString &filterName, int customIndex);

private:
    static void appendChannel(Shown &shown, const ResultsComputation::Results &results, const Choice &choice,
                              std::size_t channel);
};
