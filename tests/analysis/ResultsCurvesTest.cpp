/*
 * Checks how computed results and a user's choice become the named curves, colours, line styles,
 * legend notes and figure lines of Results. Each test takes hand-made results from results(),
 * alters single fields where its case needs it, passes them to ResultsCurves::assemble and looks
 * up the returned curves by name. Nothing is measured or convolved, so the expected numbers follow
 * from the constants set in filter() and results().
 */
#include "analysis/ResultsCurves.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using Curves = ResultsCurves;
using Line = ResultsCurves::Line;

// The channels are marked ok even when the filter itself is not, so a bad filter can only drop out
// of the curves because of its own flag.
ResultsComputation::Filter filter(const QString &name, bool ok = true)
{
    ResultsComputation::Filter made;
    made.name = name;
    made.ok = ok;
    for (ResultsComputation::FilterChannel &channel : made.channels) {
        channel.ok = true;
        channel.corrected = {1.0, 2.0};
        channel.filter = {0.5, 0.25};
        // The standard deviation and the maximum. One rounds up and the other down to a single
        // decimal, so the figure text reads 1.3 and 3.0. The mean is not given here; the
        // level-match test sets it.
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
        // Only the measured channels get an impulse. The filters' impulses stay empty, yet the
        // tests still expect a named impulse curve for each usable filter.
        channel.impulse = {{0.0, 1.0}};
    }
    // The order matters: later tests change SOFT as filters[0], and CUSTOM_3 takes custom shade 1
    // because CUSTOM_1 stands before it.
    made.filters = {filter("SOFT"), filter("STRONG", false), filter("CUSTOM_1"), filter("CUSTOM_3")};
    return made;
}

// Keeps order and duplicates, so comparing the lists also checks the drawing order and that no
// curve appears twice.
QStringList namesOf(const QVector<Curves::Curve> &curves)
{
    QStringList names;
    for (const Curves::Curve &curve : curves)
        names << curve.name;
    return names;
}

// Returns a reference into the given curves, so the Shown they belong to must outlive it. If a
// name occurs twice, the first one is returned.
const Curves::Curve &named(const QVector<Curves::Curve> &curves, const QString &name)
{
    // Static, because a missed lookup returns a reference to it after the function has ended.
    static const Curves::Curve none;
    for (const Curves::Curve &curve : curves) {
        if (curve.name == name)
            return curve;
    }
    // Records the failure without returning, which the fatal assertions cannot do in a function
    // that returns a value.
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
    // Curves are expected channel by channel, with the target last and only among the frequency
    // curves. In the first case STRONG is ticked but bad, so the figures are 2 channels × (1
    // measured + 3 usable filters) = 8. A filter's own response adds a frequency curve but neither
    // an impulse curve nor a figure.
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
    // Refers to the "right only, one ticked" case by its position, so reordering the table changes
    // what is checked here.
    const Curves::Shown right = Curves::assemble(computed, cases[1].choice);
    EXPECT_EQ(right.figures, (QStringList{QString::fromUtf8("measured, right: \u00B12.0 dB, max 5.0 dB"),
                                          QString::fromUtf8("custom_3, right: \u00B11.3 dB, max 3.0 dB")}));
}

TEST(ResultsCurves, ColoursFollowTheChannelAndTheFilterAndLinesWhatACurveIs)
{
    const Curves::Shown shown = Curves::assemble(results(), {Curves::Channels::both, {"SOFT", "CUSTOM_3"}, true});
    // SOFT has its type's shade in each channel's family; CUSTOM_3 keeps the
    // second custom shade although CUSTOM_1, the first, is not ticked.
    EXPECT_EQ(named(shown.frequency, "Left SOFT").colour, Curves::filterColour(0, FilterType::soft));
    EXPECT_EQ(named(shown.frequency, "Right SOFT").colour, Curves::filterColour(1, FilterType::soft));
    EXPECT_EQ(named(shown.frequency, "Left CUSTOM_3").colour, Curves::customColour(0, 1));
    EXPECT_EQ(named(shown.frequency, "Right CUSTOM_3").colour, Curves::customColour(1, 1));
    EXPECT_EQ(named(shown.frequency, "Left measured").colour, Curves::measuredColour(0));
    EXPECT_EQ(named(shown.frequency, "Target").colour, Curves::targetColour());
    // Within a channel, and between the channels, every colour differs.
    QList<Curves::Colour> colours{Curves::targetColour()};
    for (std::size_t channel = 0; channel < 2; ++channel) {
        colours << Curves::measuredColour(channel);
        for (const FilterType type : FilterTypes::all)
            colours << Curves::filterColour(channel, type);
        // Five custom shades, 0 to 4, are all there are before they repeat; a sixth would fail the
        // comparison of pairs below.
        for (int i = 0; i < 5; ++i)
            colours << Curves::customColour(channel, i);
    }
    for (qsizetype i = 0; i < colours.size(); ++i)
        for (qsizetype j = i + 1; j < colours.size(); ++j)
            EXPECT_FALSE(colours[i] == colours[j]) << i << " " << j;
    // The left family is blue, the right one red.
    for (const FilterType type : FilterTypes::all) {
        EXPECT_GT(Curves::filterColour(0, type).blue, Curves::filterColour(0, type).red);
        EXPECT_GT(Curves::filterColour(1, type).red, Curves::filterColour(1, type).blue);
    }
    // Index 5 wraps round to the first custom shade.
    EXPECT_EQ(Curves::customColour(0, 5), Curves::customColour(0, 0));
    // A standard type's name decides the colour, so the custom index 3 has no effect.
    EXPECT_EQ(Curves::colourOf(1, "NORMAL", 3), Curves::filterColour(1, FilterType::normal));

    struct Case {
        const char *name;
        bool impulse;
        Line line;
        int lighter;
    };
    const Case cases[] = {
        {"Left measured", false, Line::solid, 100},     {"Right measured", false, Line::solid, 100},
        {"Left SOFT", false, Line::dashed, 100},        {"Right SOFT", false, Line::dashed, 100},
        {"Left SOFT filter", false, Line::dotted, 130}, {"Right SOFT filter", false, Line::dotted, 130},
        {"Target", false, Line::dashDotted, 100},       {"Right measured", true, Line::solid, 100},
        {"Right CUSTOM_3", true, Line::solid, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Names such as "Right measured" occur in both lists, so the flag picks the one to search.
        const Curves::Curve &curve = named(c.impulse ? shown.impulse : shown.frequency, c.name);
        EXPECT_EQ(curve.line, c.line);
        EXPECT_EQ(curve.lighter, c.lighter);
    }
    EXPECT_EQ(named(shown.frequency, "Left SOFT filter").points.size(), 2);
}

// Level-matched, a prediction lies on its target as the deviation figure
// compares them: moved by its mean, with the move in its legend note; a
// filter made for another target says so and draws that target once.
TEST(ResultsCurves, LevelMatchMovesEachPredictionByItsMeanAndAnotherTargetIsNamed)
{
    ResultsComputation::Results computed = results();
    // Matching subtracts the mean: the left point 1.0 moves to -2.5, and the right point 2.0 moves
    // up to 3.5. The note shows the move, so its sign is the opposite of the mean's.
    computed.filters[0].channels[0].deviation.mean = 3.5;
    computed.filters[0].channels[1].deviation.mean = -1.5;
    computed.filters[0].targetDiffers = true;
    computed.filters[0].target = {-1.0, -2.0};
    Curves::Choice choice{Curves::Channels::both, {"SOFT"}, false, true};
    const Curves::Shown matched = Curves::assemble(computed, choice);
    EXPECT_DOUBLE_EQ(named(matched.frequency, "Left SOFT").points[0].y(), 1.0 - 3.5);
    EXPECT_DOUBLE_EQ(named(matched.frequency, "Right SOFT").points[1].y(), 2.0 + 1.5);
    EXPECT_EQ(named(matched.frequency, "Left SOFT").note, "(-3.5 dB) (made for another target)");
    EXPECT_EQ(named(matched.frequency, "Right SOFT").note, "(+1.5 dB) (made for another target)");
    // Both channels are drawn, but they share the filter's one target.
    EXPECT_EQ(namesOf(matched.frequency).count("SOFT target"), 1);
    EXPECT_EQ(named(matched.frequency, "SOFT target").points[1].y(), -2.0);
    EXPECT_TRUE(
        matched.figures.contains(QString::fromUtf8("soft (made for another target), left: \u00B11.3 dB, max 3.0 dB")));
    // Measured curves never move.
    EXPECT_DOUBLE_EQ(named(matched.frequency, "Left measured").points[0].y(), 3.0);

    // The means stay at 3.5 and -1.5, so the points returning to their own values shows that the
    // switch alone controls the move.
    choice.levelMatched = false;
    computed.filters[0].targetDiffers = false;
    const Curves::Shown plain = Curves::assemble(computed, choice);
    EXPECT_DOUBLE_EQ(named(plain.frequency, "Left SOFT").points[0].y(), 1.0);
    EXPECT_EQ(named(plain.frequency, "Left SOFT").note, QString());
}

// A filter that would silence a speaker says so among the figures and draws
// nothing on that channel, not even its own response.
TEST(ResultsCurves, ASilentFilterChannelGetsAWordAndNoCurves)
{
    ResultsComputation::Results computed = results();
    // The channel stays ok and keeps its data, so only this flag can hold its curves back.
    computed.filters[0].channels[1].silent = true;
    const Curves::Shown shown = Curves::assemble(computed, {Curves::Channels::both, {"SOFT"}, true});
    EXPECT_EQ(namesOf(shown.frequency),
              (QStringList{"Left measured", "Left SOFT", "Left SOFT filter", "Right measured", "Target"}));
    EXPECT_EQ(namesOf(shown.impulse), (QStringList{"Left measured", "Left SOFT", "Right measured"}));
    // The word comes last because the right channel follows the left and SOFT is the only ticked
    // filter.
    EXPECT_EQ(shown.figures.last(), "soft, right: silent");
}
