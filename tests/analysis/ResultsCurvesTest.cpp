#include "analysis/ResultsCurves.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using Curves = ResultsCurves;
using Line = ResultsCurves::Line;

ResultsComputation::Filter filter(const QString &name, bool ok = true)
{
    ResultsComputation::Filter made;
    made.name = name;
    made.ok = ok;
    for (ResultsComputation::FilterChannel &channel : made.channels) {
        channel.ok = true;
        channel.corrected = {1.0, 2.0};
        channel.filter = {0.5, 0.25};
        channel.deviation = {1.26, 3.04};
    }
    return made;
}

// Both channels measured; SOFT, two custom filters and a STRONG whose file was bad.
ResultsComputation::Results results()
{
    ResultsComputation::Results made;
    made.rate = QStringLiteral("44100");
    made.target = {0.0, 0.0};
    for (ResultsComputation::Channel &channel : made.channels) {
        channel.ok = true;
        channel.measured = {3.0, 4.0};
        channel.deviation = {2.0, 5.0};
        channel.impulse = {{0.0, 1.0}};
    }
    made.filters = {filter("SOFT"), filter("STRONG", false), filter("CUSTOM_1"), filter("CUSTOM_3")};
    return made;
}

QStringList namesOf(const QVector<Curves::Curve> &curves)
{
    QStringList names;
    for (const Curves::Curve &curve : curves)
        names << curve.name;
    return names;
}

const Curves::Curve &named(const QVector<Curves::Curve> &curves, const QString &name)
{
    static const Curves::Curve none;
    for (const Curves::Curve &curve : curves) {
        if (curve.name == name)
            return curve;
    }
    ADD_FAILURE() << "no curve " << name.toStdString();
    return none;
}

} // namespace

TEST(ResultsCurves, TheChoiceDecidesWhichCurvesAndFiguresShow)
{
    struct Case {
        const char *name;
        Curves::Choice choice;
        QStringList frequency;
        QStringList impulse;
        int figures;
    };
    const Case cases[] = {
        {"both channels, all ticked",
         {Curves::Channels::both, {"SOFT", "STRONG", "CUSTOM_1", "CUSTOM_3"}, false},
         {"Left measured", "Left SOFT", "Left CUSTOM_1", "Left CUSTOM_3", "Right measured", "Right SOFT",
          "Right CUSTOM_1", "Right CUSTOM_3", "Target"},
         {"Left measured", "Left SOFT", "Left CUSTOM_1", "Left CUSTOM_3", "Right measured", "Right SOFT",
          "Right CUSTOM_1", "Right CUSTOM_3"},
         8},
        {"right only, one ticked",
         {Curves::Channels::right, {"CUSTOM_3"}, false},
         {"Right measured", "Right CUSTOM_3", "Target"},
         {"Right measured", "Right CUSTOM_3"},
         2},
        {"left with filter responses",
         {Curves::Channels::left, {"SOFT"}, true},
         {"Left measured", "Left SOFT", "Left SOFT filter", "Target"},
         {"Left measured", "Left SOFT"},
         2},
        {"nothing ticked", {Curves::Channels::left, {}, true}, {"Left measured", "Target"}, {"Left measured"}, 1},
    };
    const ResultsComputation::Results computed = results();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Curves::Shown shown = Curves::assemble(computed, c.choice);
        EXPECT_EQ(namesOf(shown.frequency), c.frequency);
        EXPECT_EQ(namesOf(shown.impulse), c.impulse);
        EXPECT_EQ(shown.figures.size(), c.figures);
    }
    const Curves::Shown right = Curves::assemble(computed, cases[1].choice);
    EXPECT_EQ(right.figures, (QStringList{QString::fromUtf8("measured, right: \u00B12.0 dB, max 5.0 dB"),
                                          QString::fromUtf8("custom_3, right: \u00B11.3 dB, max 3.0 dB")}));
}

TEST(ResultsCurves, ColoursFollowTheFilterAndLinesTheChannel)
{
    const Curves::Shown shown = Curves::assemble(results(), {Curves::Channels::both, {"SOFT", "CUSTOM_3"}, true});
    // SOFT has its type's colour; CUSTOM_3 keeps the second custom colour
    // although CUSTOM_1, the first, is not ticked.
    EXPECT_EQ(named(shown.frequency, "Left SOFT").colour, Curves::filterColour(FilterType::soft));
    EXPECT_EQ(named(shown.frequency, "Left CUSTOM_3").colour, Curves::customColour(1));
    EXPECT_EQ(named(shown.frequency, "Right CUSTOM_3").colour, Curves::customColour(1));
    EXPECT_EQ(named(shown.frequency, "Left measured").colour, Curves::measuredColour());
    EXPECT_EQ(named(shown.frequency, "Target").colour, Curves::targetColour());
    // The five standard colours and the first custom ones all differ.
    QList<Curves::Colour> colours{Curves::measuredColour(), Curves::targetColour()};
    for (const FilterType type : FilterTypes::all)
        colours << Curves::filterColour(type);
    for (int i = 0; i < 5; ++i)
        colours << Curves::customColour(i);
    for (qsizetype i = 0; i < colours.size(); ++i)
        for (qsizetype j = i + 1; j < colours.size(); ++j)
            EXPECT_FALSE(colours[i] == colours[j]) << i << " " << j;
    EXPECT_EQ(Curves::customColour(5), Curves::customColour(0));
    EXPECT_EQ(Curves::colourOf("NORMAL", 3), Curves::filterColour(FilterType::normal));

    struct Case {
        const char *name;
        bool impulse;
        Line line;
        int lighter;
    };
    const Case cases[] = {
        {"Left SOFT", false, Line::solid, 100},         {"Right SOFT", false, Line::dashed, 100},
        {"Left SOFT filter", false, Line::dotted, 140}, {"Right SOFT filter", false, Line::dotted, 140},
        {"Target", false, Line::dashDotted, 100},       {"Left measured", true, Line::solid, 100},
        {"Right measured", true, Line::solid, 150},     {"Right CUSTOM_3", true, Line::solid, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Curves::Curve &curve = named(c.impulse ? shown.impulse : shown.frequency, c.name);
        EXPECT_EQ(curve.line, c.line);
        EXPECT_EQ(curve.lighter, c.lighter);
    }
    EXPECT_EQ(named(shown.frequency, "Left SOFT filter").points.size(), 2);
}

// A filter that would silence a speaker says so among the figures and draws
// nothing on that channel, not even its own response.
TEST(ResultsCurves, ASilentFilterChannelGetsAWordAndNoCurves)
{
    ResultsComputation::Results computed = results();
    computed.filters[0].channels[1].silent = true;
    const Curves::Shown shown = Curves::assemble(computed, {Curves::Channels::both, {"SOFT"}, true});
    EXPECT_EQ(namesOf(shown.frequency),
              (QStringList{"Left measured", "Left SOFT", "Left SOFT filter", "Right measured", "Target"}));
    EXPECT_EQ(namesOf(shown.impulse), (QStringList{"Left measured", "Left SOFT", "Right measured"}));
    EXPECT_EQ(shown.figures.last(), "soft, right: silent");
}
