/*
 * Checks how recordings made at several listening positions become figures, bands, CSV columns and
 * plotted curves. The spread tests feed small hand-made curves straight to the arithmetic. Most of
 * the others write sample files into a fixture folder, run the whole computation on them and
 * compare the position results with the main recording's or with known gains. Speakers are indexed
 * 0 for left and 1 for right throughout, and a position is known by its number, which need not
 * match its place in a list. The last test fills in a result by hand, so its expected values can
 * be worked out from two frequencies.
 */
#include "ResultsFixture.h"
#include "SampleFileWriting.h"
#include "analysis/PositionSpread.h"
#include "analysis/ResultsComputation.h"
#include "analysis/ResultsCsv.h"
#include "analysis/ResultsCurves.h"
#include "tools/ToolFolder.h"

#include "QtPrinting.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace SampleFileWriting;
using Speaker = ToolFolder::Speaker;
using Curve = ResultsComputation::PositionCurve;

using namespace ResultsFixture;

// Only the first deviation figure, the standard deviation, is set. The zero in third place is the
// mean, so level matching has nothing to subtract from a curve made here.
Curve curve(int position, QVector<double> decibels, double deviation)
{
    return {position, std::move(decibels), {deviation, 0.0, 0.0}};
}

} // namespace

// With both speakers on show, a position's own deviations are averaged first, and only then are
// the mean and the worst taken over positions. A position heard by two speakers therefore weighs
// no more than one heard by a single speaker.
TEST(PositionSpread, FiguresAreTheMeanAndTheWorstOfThePositionsDeviations)
{
    struct Case {
        const char *name;
        // One list per speaker on show.
        QList<QVector<Curve>> speakers;
        // Filled in the order positions, mean, worst, worstPosition. The last is the number the
        // position carries, not an index: a lone curve numbered 4 gives 4, and no curves at all
        // give 0.
        PositionSpread::Figures expected;
        QString text;
    };
    // In the two-speaker case position 1 counts as (1.0 + 2.0) / 2 = 1.5, so the mean is (1.5 +
    // 3.0 + 0.5) / 3 = 5/3. Where positions tie for worst, the first is named. The text rounds to
    // one decimal, so 1.24 reads 1.2, and a single position takes the singular.
    const Case cases[] = {
        {"one position",
         {{curve(4, {0.0}, 1.24)}},
         {1, 1.24, 1.24, 4},
         "soft: \u00B11.2 dB over 1 position, worst position 1.2 dB"},
        {"identical positions",
         {{curve(1, {0.0}, 0.8), curve(2, {0.0}, 0.8), curve(3, {0.0}, 0.8)}},
         {3, 0.8, 0.8, 1},
         "soft: \u00B10.8 dB over 3 positions, worst position 0.8 dB"},
        {"the worst in the middle",
         {{curve(1, {0.0}, 1.0), curve(2, {0.0}, 2.5), curve(5, {0.0}, 0.3), curve(6, {0.0}, 0.7),
           curve(9, {0.0}, 1.0)}},
         {5, 1.1, 2.5, 2},
         "soft: \u00B11.1 dB over 5 positions, worst position 2.5 dB"},
        // Position 1 is the mean of both speakers there; 2 and 3 were heard by one each.
        {"both speakers",
         {{curve(1, {0.0}, 1.0), curve(2, {0.0}, 3.0)}, {curve(1, {0.0}, 2.0), curve(3, {0.0}, 0.5)}},
         {3, 5.0 / 3.0, 3.0, 2},
         "soft: \u00B11.7 dB over 3 positions, worst position 3.0 dB"},
        {"none", {{}, {}}, {0, 0.0, 0.0, 0}, "soft: \u00B10.0 dB over 0 positions, worst position 0.0 dB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PositionSpread::Figures got = PositionSpread::figures(c.speakers);
        EXPECT_EQ(got.positions, c.expected.positions);
        EXPECT_NEAR(got.mean, c.expected.mean, 1e-12);
        EXPECT_NEAR(got.worst, c.expected.worst, 1e-12);
        EXPECT_EQ(got.worstPosition, c.expected.worstPosition);
        EXPECT_EQ(PositionSpread::text("soft", got), c.text);
    }
}

TEST(PositionSpread, TheBandRunsFromTheLowestToTheHighestCurveAtEachFrequency)
{
    const PositionSpread::Band band =
        PositionSpread::band({curve(1, {0.0, 5.0, -1.0}, 0), curve(2, {2.0, -3.0, -1.0}, 0), curve(3, {1.0, 4.0}, 0)});
    // As long as the shortest curve: a cut-off curve gives no edge it does not have.
    EXPECT_EQ(band.low, QVector<double>({0.0, -3.0}));
    EXPECT_EQ(band.high, QVector<double>({2.0, 5.0}));
    // No curves must give an empty band, not an access to a first curve that is not there.
    EXPECT_TRUE(PositionSpread::band({}).low.isEmpty());
    // Identical positions have no spread at all.
    const PositionSpread::Band none = PositionSpread::band({curve(1, {1.5, -2.0}, 0), curve(2, {1.5, -2.0}, 0)});
    EXPECT_EQ(none.low, none.high);
    EXPECT_EQ(none.low, QVector<double>({1.5, -2.0}));
}

TEST(PositionResults, EachPositionIsMeasuredAndCorrectedAsTheMainRecordingIs)
{
    ToolFolderFixture tools;
    tools.recording(Speaker::left, echoRoom(0.5, 10));
    tools.recording(Speaker::right, echoRoom(-0.3, 30));
    // Position 1 is the main spot; position 2 is the same room louder and
    // later, which the figures leave out; position 5 is another spot.
    tools.position(Speaker::left, 1, rawFloats(echoRoom(0.5, 10)));
    tools.position(Speaker::right, 1, rawFloats(echoRoom(-0.3, 30)));
    std::vector<double> later(8820, 0.0);
    // The second tap is half the first and ten samples after it, the same echo as echoRoom(0.5,
    // 10), so only level and arrival time differ from the main left recording.
    later[600] = 0.9;
    later[610] = 0.45;
    tools.position(Speaker::left, 2, rawFloats(later));
    tools.position(Speaker::right, 2, rawFloats(echoRoom(-0.3, 30, 0.2)));
    tools.position(Speaker::left, 5, rawFloats(echoRoom(0.2, 17)));
    tools.position(Speaker::right, 5, rawFloats(echoRoom(0.6, 23)));
    // The left echo's inverse on the left, a plain gain on the right.
    std::vector<double> inverse(200, 0.0);
    // An echo of 0.5 after 10 samples is undone by the series 1, -0.5, 0.25 and so on, one tap
    // every 10 samples. The 200 samples hold 20 taps, and cutting the series there leaves a
    // remainder of 0.5 to the 20th power, about one millionth.
    for (std::size_t k = 0, at = 0; at < inverse.size(); ++k, at += 10)
        inverse[at] = std::pow(-0.5, static_cast<double>(k));
    tools.filter("CUSTOM_1", wav(inverse, {2.0}, 44100));

    const ResultsComputation::Results r = tools.compute({"CUSTOM_1"});
    // Stops here with the fault texts in the message, because the lines below index into the
    // filters and positions that a failed computation would lack.
    ASSERT_TRUE(r.faults.isEmpty()) << r.faults.join('\n').toStdString();
    EXPECT_EQ(r.positionNumbers, QVector<int>({1, 2, 5}));
    const ResultsComputation::FilterChannel &left = r.filters[0].channels[0];
    ASSERT_EQ(r.positions[0].size(), 3);
    ASSERT_EQ(left.positions.size(), 3);
    // Position 1 was written from the same samples as the main recording, so its curves are
    // compared for exact equality. Position 2 holds different sample values and is only compared
    // within a tolerance.
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const ResultsComputation::FilterChannel &filtered = r.filters[0].channels[c];
        // Position 1 and the main recording give the same curves and figures.
        EXPECT_EQ(r.positions[c][0].decibels, r.channels[c].measured);
        EXPECT_EQ(filtered.positions[0].decibels, filtered.corrected);
        EXPECT_NEAR(filtered.positions[0].deviation.standardDeviation, filtered.deviation.standardDeviation, 1e-12);
        // Level and delay change nothing but the mean.
        EXPECT_NEAR(r.positions[c][1].deviation.standardDeviation, r.channels[c].deviation.standardDeviation, 1e-6);
    }
    // The direct peak is 0.9 here against 0.5 in the main recording, a factor of 1.8 or about 5.1
    // dB.
    EXPECT_NEAR(r.positions[0][1].deviation.mean - r.positions[0][0].deviation.mean, 20 * std::log10(1.8), 1e-6);
    // The inverse flattens the spot it was made for and not the others.
    EXPECT_LT(left.positions[1].deviation.standardDeviation, 0.1);
    // The filter's taps are spaced for an echo at 10 samples. At position 5 the echo comes after
    // 17, so the filter adds ripple of its own instead of cancelling any.
    EXPECT_GT(left.positions[2].deviation.standardDeviation, 1.0);

    // A known figure: the mean of the three positions' own figures, each as
    // the main recording alone would give it.
    ToolFolderFixture elsewhere;
    // The rooms of position 5 are recorded here as the main spot of a second folder, which gives
    // an independent figure to check against.
    elsewhere.recording(Speaker::left, echoRoom(0.2, 17));
    elsewhere.recording(Speaker::right, echoRoom(0.6, 23));
    const ResultsComputation::Results single = elsewhere.compute({});
    const PositionSpread::Figures measured = PositionSpread::figures({r.positions[1]});
    const double main = r.channels[1].deviation.standardDeviation;
    const double other = single.channels[1].deviation.standardDeviation;
    EXPECT_EQ(measured.positions, 3);
    // Positions 1 and 2 both have the main recording's figure on the right, hence the factor of 2.
    EXPECT_NEAR(measured.mean, (2 * main + other) / 3, 1e-6);
    EXPECT_NEAR(measured.worst, std::max(main, other), 1e-6);
    EXPECT_EQ(measured.worstPosition, other > main ? 5 : 1);
}

TEST(PositionResults, ABadOrMissingPositionFileIsNamedAndLeftOut)
{
    ToolFolderFixture tools;
    tools.recording(Speaker::left, echoRoom(0.5, 10));
    tools.recording(Speaker::right, echoRoom(-0.3, 30));
    const QByteArray good = rawFloats(echoRoom(0.4, 12));
    tools.position(Speaker::left, 1, good);
    tools.position(Speaker::right, 1, good);
    // A sample takes four bytes, so 8820 of them make 35280, and dropping one byte leaves the last
    // sample incomplete.
    tools.position(Speaker::left, 2, good.left(good.size() - 1));
    // This file has a valid length, so it gets past the size check and is turned down only for
    // having no peak.
    tools.position(Speaker::right, 2, rawFloats(std::vector<double>(8820, 0.0)));
    tools.position(Speaker::left, 3, good); // its right half is missing
    tools.filter("SOFT", wav({1.0}, {1.0}, 44100));

    const ResultsComputation::Results r = tools.compute({"SOFT"});
    // The whole list is compared, so the order of the faults counts too: by position, and left
    // before right within one.
    EXPECT_EQ(r.faults, QStringList({
                            "LeftSpeakerImpulseResponse44100_P2.pcm: cut off in the middle of a sample (35279 bytes); "
                            "position 2 is left out",
                            "RightSpeakerImpulseResponse44100_P2.pcm: no clear peak: every sample is zero; position 2 "
                            "is left out",
                            "RightSpeakerImpulseResponse44100_P3.pcm: missing; position 3 is left out on the right",
                        }));
    // Position 2 stays in the list of numbers although neither speaker has a usable curve for it.
    // Code that walks these numbers must therefore look a curve up by its position and expect to
    // find none.
    EXPECT_EQ(r.positionNumbers, QVector<int>({1, 2, 3}));
    const auto numbers = [](const QVector<Curve> &curves) {
        QVector<int> made;
        for (const Curve &c : curves)
            made << c.position;
        return made;
    };
    EXPECT_EQ(numbers(r.positions[0]), QVector<int>({1, 3}));
    EXPECT_EQ(numbers(r.positions[1]), QVector<int>({1}));
    EXPECT_EQ(numbers(r.filters[0].channels[0].positions), QVector<int>({1, 3}));
    EXPECT_EQ(numbers(r.filters[0].channels[1].positions), QVector<int>({1}));
    // The main curves are untouched by the bad positions.
    EXPECT_TRUE(r.channels[0].ok && r.channels[1].ok && r.filters[0].channels[1].ok);
}

TEST(PositionResults, AnAbandonedComputationLeavesThePositionsUndone)
{
    ToolFolderFixture tools;
    tools.recording(Speaker::left, echoRoom(0.5, 10));
    tools.recording(Speaker::right, echoRoom(-0.3, 30));
    tools.position(Speaker::left, 1, rawFloats(echoRoom(0.4, 12)));
    tools.position(Speaker::right, 1, rawFloats(echoRoom(0.4, 12)));
    ResultsComputation::Request request = tools.request({});
    // The flag is set before the computation starts, so the outcome depends on no second thread
    // and no timing.
    request.abandoned = std::make_shared<std::atomic<bool>>(true);
    const ResultsComputation::Results r = ResultsComputation::compute(request);
    EXPECT_TRUE(r.positions[0].isEmpty() && r.positions[1].isEmpty());
    // Being abandoned is not reported as a fault.
    EXPECT_TRUE(r.faults.isEmpty());
    // The same request with a cleared flag does produce the position, which shows that the flag
    // alone emptied the result above.
    request.abandoned = std::make_shared<std::atomic<bool>>(false);
    EXPECT_EQ(ResultsComputation::compute(request).positions[1].size(), 1);
}

TEST(PositionResults, CsvAppendsThePositionsColumnsAfterTheOnesItHadBefore)
{
    ToolFolderFixture tools;
    tools.recording(Speaker::left, echoRoom(0.5, 10));
    tools.recording(Speaker::right, echoRoom(-0.3, 30));
    tools.position(Speaker::left, 2, rawFloats(echoRoom(0.5, 10)));
    tools.position(Speaker::right, 2, rawFloats(echoRoom(0.2, 20)));
    tools.position(Speaker::left, 4, rawFloats(echoRoom(0.1, 5)));
    // Three bytes are less than one sample, so the right side of position 4 fails while its left
    // side stays usable.
    tools.position(Speaker::right, 4, QByteArray("bad"));
    tools.filter("SOFT", wav({0.5}, {1.0}, 44100));
    tools.filter("CUSTOM_2", wav({1.0}, {1.0}, 44100));
    const ResultsComputation::Results r = tools.compute({"SOFT", "CUSTOM_2"});

    // The names are passed in the opposite order to the computation's, to show that the columns
    // follow the order given here.
    const QStringList lines = ResultsCsv::text(r, {"CUSTOM_2", "SOFT"}).split('\n');
    // Besides one row per frequency there are a line ahead of the header, the header itself and
    // the empty string that split leaves after the final newline.
    ASSERT_EQ(lines.size(), ResponseAnalysis::displayFrequencies().size() + 3);
    EXPECT_EQ(lines[1],
              "frequency_hz,left_measured_db,right_measured_db,target_db,left_CUSTOM_2_db,"
              "right_CUSTOM_2_db,left_SOFT_db,right_SOFT_db,"
              "left_p2_measured_db,right_p2_measured_db,left_p4_measured_db,right_p4_measured_db,"
              "left_p2_CUSTOM_2_db,right_p2_CUSTOM_2_db,left_p4_CUSTOM_2_db,right_p4_CUSTOM_2_db,"
              "left_p2_SOFT_db,right_p2_SOFT_db,left_p4_SOFT_db,right_p4_SOFT_db,"
              // Nothing was measured through a filter: those columns stay empty.
              "left_CUSTOM_2_through_db,right_CUSTOM_2_through_db,left_SOFT_through_db,right_SOFT_through_db");
    // Samples a row every 97 instead of checking them all. The bound leaves out the empty last
    // element, which has no cells.
    for (qsizetype row = 2; row < lines.size() - 1; row += 97) {
        const QStringList cells = lines[row].split(',');
        ASSERT_EQ(cells.size(), 24);
        for (const int empty : {20, 21, 22, 23})
            EXPECT_EQ(cells[empty], "") << empty;
        // Position 2's left is the main left recording, so its cells are the main ones.
        EXPECT_EQ(cells[8], cells[1]);
        EXPECT_EQ(cells[12], cells[4]);
        EXPECT_EQ(cells[16], cells[6]);
        // The bad right recording at position 4 leaves its cells empty.
        for (const int empty : {11, 15, 19})
            EXPECT_EQ(cells[empty], "") << empty;
        // Column 18 is position 4's left through SOFT and column 10 the same recording unfiltered,
        // so they differ by the filter's gain of 0.5, about -6 dB.
        EXPECT_NEAR(cells[18].toDouble() - cells[10].toDouble(), 20 * std::log10(0.5), 1e-3);
    }

    // Without positions the file is what it was.
    ToolFolderFixture plain;
    plain.recording(Speaker::left, echoRoom(0.5, 10));
    EXPECT_EQ(ResultsCsv::text(plain.compute({}), {}).split('\n')[1],
              "frequency_hz,left_measured_db,right_measured_db,target_db");
}

TEST(PositionResults, TheCurvesShowEachPositionAsOneEntryAndTheSpreadAsABand)
{
    ResultsComputation::Results r;
    r.target = {0.0, 0.0};
    for (ResultsComputation::Channel &channel : r.channels) {
        channel.ok = true;
        channel.measured = {1.0, 1.0};
    }
    r.positionNumbers = {1, 2, 3};
    // The right speaker gets a curve for position 2 only, so the two sides differ in which
    // positions they have.
    r.positions[0] = {curve(1, {1.0, 4.0}, 1.5), curve(2, {-2.0, 3.0}, 2.5), curve(3, {0.0, 0.0}, 0.5)};
    r.positions[1] = {curve(2, {1.0, 1.0}, 0.2)};
    ResultsComputation::Filter soft;
    soft.name = "SOFT";
    soft.ok = true;
    for (ResultsComputation::FilterChannel &channel : soft.channels) {
        channel.ok = true;
        channel.corrected = {0.0, 0.0};
    }
    // The third deviation figure is the mean, 4.0 and 0.5 here, and level matching subtracts it
    // below. The right channel of SOFT is left without positions on purpose.
    soft.channels[0].positions = {{1, {3.0, 5.0}, {0.5, 1.0, 4.0}}, {2, {0.0, 1.0}, {0.5, 1.0, 0.5}}};
    r.filters = {soft};

    using Curves = ResultsCurves;
    const Curves::Shown shown = Curves::assemble(r, {Curves::Channels::both, {"SOFT"}, false, true});
    QStringList names;
    for (const Curves::Curve &c : shown.frequency)
        names << c.name;
    // One position on the right spans no range, and SOFT has no prediction there.
    EXPECT_EQ(names, QStringList({"Left measured", "Left positions", "Left position spread", "Left SOFT",
                                  "Left SOFT positions", "Right measured", "Right positions", "Right SOFT", "Target"}));
    // All positions share one entry: the first position's line is in points and each further one
    // in moreLines, so three positions leave two there.
    const Curves::Curve &lines = shown.frequency[1];
    EXPECT_TRUE(lines.thin);
    ASSERT_EQ(lines.moreLines.size(), 2);
    EXPECT_EQ(lines.points[1].y(), 4.0);
    EXPECT_EQ(lines.moreLines[0][0].y(), -2.0);
    // A band keeps its upper edge in points and its lower edge in lowerPoints. At the first
    // frequency the levels 1, -2 and 0 give 1 and -2.
    const Curves::Curve &spread = shown.frequency[2];
    EXPECT_EQ(spread.points[0].y(), 1.0);
    EXPECT_EQ(spread.points[1].y(), 4.0);
    EXPECT_EQ(spread.lowerPoints[0].y(), -2.0);
    EXPECT_EQ(spread.lowerPoints[1].y(), 0.0);
    // Level-matched, each position's prediction is moved by its own mean.
    const Curves::Curve &predicted = shown.frequency[4];
    EXPECT_EQ(predicted.line, Curves::Line::dashed);
    EXPECT_EQ(predicted.points[0].y(), -1.0);
    EXPECT_EQ(predicted.moreLines[0][0].y(), -0.5);
    // After the channels' own lines, one for the measurement and one per
    // filter over both speakers: position 2 is the mean of 2.5 and 0.2 dB.
    EXPECT_EQ(shown.figures.mid(shown.figures.size() - 2),
              QStringList({"measured: \u00B11.1 dB over 3 positions, worst position 1.5 dB",
                           "soft: \u00B10.5 dB over 2 positions, worst position 0.5 dB"}));
    const Curves::Shown left = Curves::assemble(r, {Curves::Channels::left, {"SOFT"}, false, true});
    // Only the spread lines contain " over ", so the filter picks them out from the channels' own
    // figures.
    EXPECT_EQ(left.figures.filter(" over "),
              QStringList({"measured: \u00B11.5 dB over 3 positions, worst position 2.5 dB",
                           "soft: \u00B10.5 dB over 2 positions, worst position 0.5 dB"}));
    const Curves::Shown right = Curves::assemble(r, {Curves::Channels::right, {"SOFT"}, false, true});
    // SOFT has no positions on the right, so it gets no line at all rather than one over 0
    // positions.
    EXPECT_EQ(right.figures.filter(" over "),
              QStringList({"measured: \u00B10.2 dB over 1 position, worst position 0.2 dB"}));

    // The fifth value, left to its default in the calls above, turns the positions off. What
    // remains is measured and SOFT for each side plus the target, five entries.
    const Curves::Shown without = Curves::assemble(r, {Curves::Channels::both, {"SOFT"}, false, true, false});
    EXPECT_TRUE(without.figures.filter(" over ").isEmpty());
    EXPECT_EQ(without.frequency.size(), 5);
}
