/*
 * Pins the arithmetic between the custom filter sliders and DRC's parameters in both directions.
 * Forward, a position gives windows, exponents and a gain, which entriesFor turns into named entry
 * texts; backward, sliderPositionsFor reads the entries of a template and finds the positions
 * closest to them. The two directions are rounded separately and do not undo each other exactly.
 * Expected values are mostly the texts that valueText gives, since a digit that differs there
 * would also differ in what DRC is told.
 */
#include "engine/CustomParameterMapping.h"

#include "QtPrinting.h"
#include "TemplatePositions.h"

#include <QSet>

#include <gtest/gtest.h>

using Mapping = CustomParameterMapping;

namespace {

// The texts a label shows for a boost position: the gain and its decibels.
QString gainText(int position)
{
    return Mapping::valueText(Mapping::maxCorrectionGainForPosition(position));
}

QString decibelText(int position)
{
    // The decibels come from the gain after its rounding. Position 45 gives the gain 2.4 and so
    // 7.6 dB, while the unrounded 2.35 would give 7.42 dB.
    return Mapping::valueText(Mapping::maxCorrectionDecibels(Mapping::maxCorrectionGainForPosition(position)));
}

} // namespace

TEST(CustomParameterMapping, ForwardMappingMatchesTheReferenceTable)
{
    struct Row {
        int position;
        int mpLowerWindow;
        int divisor;
        const char *mpExponent;
        const char *epExponent;
        int mpUpperWindow;
        const char *gain;
        const char *decibels;
    };
    // The rows fit straight lines over the position: the lower window is 16384 + 880.64 *
    // position, the divisor 16 + 0.16 * position and the upper window 22 + position, rounded to
    // whole numbers. Position 19 gives 16384 + 16732.16, so 33116, and 16 + 3.04, so 19. The
    // exponents move by 0.015 for each step, one up from 0.5 and the other down from 2.0.
    const Row rows[] = {
        {0, 16384, 16, "0.5", "2.0", 22, "1.0", "0.0"},     {1, 17265, 16, "0.52", "1.99", 23, "1.0", "0.0"},
        {5, 20787, 17, "0.58", "1.93", 27, "1.2", "1.58"},  {19, 33116, 19, "0.79", "1.71", 41, "1.6", "4.08"},
        {33, 45445, 21, "1.0", "1.51", 55, "2.0", "6.02"},  {45, 56013, 23, "1.17", "1.33", 67, "2.4", "7.6"},
        {50, 60416, 24, "1.25", "1.25", 72, "2.5", "7.96"}, {65, 73626, 26, "1.47", "1.03", 87, "2.9", "9.25"},
        {67, 75387, 27, "1.51", "1.0", 89, "3.0", "9.54"},  {100, 104448, 32, "2.0", "0.5", 122, "4.0", "12.04"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_EQ(Mapping::calculateMpLowerWindow(row.position), row.mpLowerWindow);
        EXPECT_EQ(Mapping::excessPhaseDivisor(row.position), row.divisor);
        EXPECT_EQ(Mapping::valueText(Mapping::calculateMpWindowExponent(row.position)), row.mpExponent);
        EXPECT_EQ(Mapping::valueText(Mapping::calculateEpWindowExponent(row.position)), row.epExponent);
        EXPECT_EQ(Mapping::calculateMpUpperWindow(row.position), row.mpUpperWindow);
        EXPECT_EQ(gainText(row.position), row.gain);
        EXPECT_EQ(decibelText(row.position), row.decibels);
    }
}

// Positions where evaluating in double precision would give other digits;
// the second column is what double precision would show.
TEST(CustomParameterMapping, SinglePrecisionWinsWhereDoubleWouldDiffer)
{
    struct Case {
        int position;
        const char *doubleText;
        const char *singleText;
    };
    // The difference goes either way: at 5 and 19 single precision ends one hundredth higher, at
    // 47 one hundredth lower. Adding a small bias to a double evaluation could therefore not
    // replace it.
    const Case exponents[] = {{5, "0.57", "0.58"}, {19, "0.78", "0.79"}, {47, "1.21", "1.2"}};
    for (const Case &c : exponents) {
        const QString text = Mapping::valueText(Mapping::calculateMpWindowExponent(c.position));
        EXPECT_EQ(text, c.singleText) << c.position;
        EXPECT_NE(text, c.doubleText) << c.position;
    }
    const Case gains[] = {{45, "2.3", "2.4"}, {65, "3.0", "2.9"}};
    for (const Case &c : gains)
        EXPECT_EQ(gainText(c.position), c.singleText) << c.position;
    EXPECT_EQ(decibelText(45), "7.6");
    EXPECT_EQ(decibelText(65), "9.25");

    // The same operations carried out in double do give the other digits, so
    // the cases above really tell the two evaluations apart.
    const double doubleExponent = std::floor((5 * 0.015 + 0.5) * 100 + 0.5) / 100;
    EXPECT_EQ(Mapping::valueText(static_cast<float>(doubleExponent)), "0.57");
    // The same happens at 45 * 0.03 + 1.0 = 2.35, where the product with 10 stays under 23.5 and
    // the floor gives 23.
    const double doubleGain = std::floor((45 * 0.03 + 1.0) * 10 + 0.5) / 10;
    EXPECT_EQ(Mapping::valueText(static_cast<float>(doubleGain)), "2.3");
}

TEST(CustomParameterMapping, ExcessPhaseGroupFollowsBothLowFrequencySliders)
{
    struct Case {
        int low;
        int preEcho;
        int epLowerWindow;
        int half;
        int ispeUpper;
    };
    // The divisions cut off instead of rounding. Position 19 has the window 33116 and pre-echo 50
    // the divisor 24: 33116 / 24 = 1379.83 gives 1379, and half of that gives 689. The last column
    // follows from the shortened numbers, as three quarters of 689 is 516.75 and gives 516; three
    // eighths of 1379 in one step would give 517.
    const Case cases[] = {
        {19, 50, 1379, 689, 516}, {100, 50, 4352, 2176, 1632}, {0, 0, 1024, 512, 384},
        {0, 100, 512, 256, 192},  {100, 0, 6528, 3264, 2448},  {100, 100, 3264, 1632, 1224},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "/" << c.preEcho);
        const int e = Mapping::calculateExcessPhaseLowerWindow(c.low, c.preEcho);
        EXPECT_EQ(e, c.epLowerWindow);
        EXPECT_EQ(Mapping::halfWindow(e), c.half);
        EXPECT_EQ(Mapping::ispeUpperWindow(e), c.ispeUpper);
    }
    EXPECT_EQ(Mapping::excessPhaseDivisor(50), 24);
}

// Ties go towards positive infinity, so -2.5 becomes -2 and not -3, and 2.5 becomes 3 where
// rounding to even would give 2.
TEST(CustomParameterMapping, RoundingOperatorsRoundHalfUp)
{
    // The largest single below one half still rounds up: x + 0.5 is a
    // single-precision sum and lands on 1.0.
    const std::pair<float, int> halves[] = {{2.5f, 3}, {-2.5f, -2}, {-0.5f, 0}, {0.49999997f, 1}, {-0.6f, -1}};
    for (const auto &[x, expected] : halves)
        EXPECT_EQ(Mapping::roundHalfUp(x), expected) << x;
    // 1.005f lies below 1.005, but its product with 100 rounds to 100.5.
    EXPECT_EQ(Mapping::roundToHundredths(1.005f), 1.01f);
    // 2.25 is exact in binary, so this is a true tie: 22.5 goes up to 23.
    EXPECT_EQ(Mapping::roundToTenths(2.25f), 2.3f);
}

TEST(CustomParameterMapping, ParameterSetsPositionTheSliders)
{
    struct Case {
        const char *mpLower;
        const char *epLower;
        const char *mpExponent;
        const char *epExponent;
        const char *mpUpper;
        const char *gain;
        // In the order low frequency pre-echo, low frequency, mid frequency, mid frequency
        // pre-echo, high frequency, boost. Rows and checks have to keep to it, as nothing but the
        // index links them.
        int positions[6];
    };
    // In the first row 32768 / 1366 = 23.99, and (23.99 - 16) / 0.16 = 49.9 gives 50 for the low
    // frequency pre-echo. The last two rows lead outside 0 to 100 on purpose: an upper window of
    // 20 gives 20 - 22 = -2 and a gain of 10.0 gives 9 / 0.03 = 300. Positions are returned as
    // calculated, without being limited to the slider's range.
    const Case cases[] = {
        {"32768", "1366", "1.0", "1.0", "32", "1.8", {50, 19, 33, 67, 10, 27}},
        {"104448", "4356", "2.0", "0.5", "122", "4.0", {50, 100, 100, 100, 100, 100}},
        {"16384", "1024", "0.5", "2.0", "20", "1.0", {0, 0, 0, 0, -2, 0}},
        {"200000", "4000", "3.0", "-1.0", "300", "10.0", {213, 209, 167, 200, 278, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mpLower);
        ConfigurationEntries entries;
        entries.setValue(EntryNames::MPLowerWindow, c.mpLower);
        entries.setValue(EntryNames::EPLowerWindow, c.epLower);
        entries.setValue(EntryNames::MPWindowExponent, c.mpExponent);
        entries.setValue(EntryNames::EPWindowExponent, c.epExponent);
        entries.setValue(EntryNames::MPUpperWindow, c.mpUpper);
        entries.setValue(EntryNames::PLMaxGain, c.gain);
        const auto p = Mapping::sliderPositionsFor(entries);
        EXPECT_EQ(p.lowFrequencyPreEcho, c.positions[0]);
        EXPECT_EQ(p.lowFrequency, c.positions[1]);
        EXPECT_EQ(p.midFrequency, c.positions[2]);
        EXPECT_EQ(p.midFrequencyPreEcho, c.positions[3]);
        EXPECT_EQ(p.highFrequency, c.positions[4]);
        EXPECT_EQ(p.maxCorrectionBoost, c.positions[5]);
    }
    // Not an exact inverse: the window 32768 stands at 19, which writes 33116.
    EXPECT_EQ(Mapping::calculateMpLowerWindow(19), 33116);
}

TEST(CustomParameterMapping, EveryTemplatePositionsTheSlidersAsTabulated)
{
    for (const TemplatePositions &c : templatePositions) {
        SCOPED_TRACE(testing::Message() << FilterTypes::name(c.type).toStdString() << " "
                                        << SamplingRates::text(c.rate).toStdString());
        const auto p = Mapping::sliderPositionsFor(ConfigurationEntries(c.type, c.rate));
        // Listed in the same order as the positions of the table, which are compared by index.
        const std::optional<int> actual[] = {p.lowFrequencyPreEcho, p.lowFrequency,  p.midFrequency,
                                             p.midFrequencyPreEcho, p.highFrequency, p.maxCorrectionBoost};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(actual[i], c.positions[static_cast<size_t>(i)]) << "slider " << i;
    }
}

TEST(CustomParameterMapping, MissingOrUnreadableValuesPositionNothing)
{
    const auto erb = Mapping::sliderPositionsFor(ConfigurationEntries(FilterType::erb, SamplingRate::_44100));
    // Tests whether a value is present, not what it is: a position of 0 would count as found and
    // fail the check.
    EXPECT_FALSE(erb.lowFrequencyPreEcho || erb.lowFrequency || erb.midFrequency || erb.midFrequencyPreEcho ||
                 erb.highFrequency || erb.maxCorrectionBoost);

    ConfigurationEntries entries(FilterType::soft, SamplingRate::_44100);
    // Spoils one input of a division and leaves the other alone. The pre-echo position needs both
    // lower windows and is lost, while the low frequency position needs just MPLowerWindow and
    // stays at 19.
    entries.setValue(EntryNames::EPLowerWindow, "0");
    // The whole text has to be a number; reading the leading 1.0 and dropping the rest would place
    // the slider at 33.
    entries.setValue(EntryNames::MPWindowExponent, "1.0x");
    // A number parser may accept this text, so a check that the text can be parsed would not be
    // enough.
    entries.setValue(EntryNames::PLMaxGain, "nan");
    const auto p = Mapping::sliderPositionsFor(entries);
    EXPECT_FALSE(p.lowFrequencyPreEcho); // division by zero
    EXPECT_EQ(p.lowFrequency, 19);
    EXPECT_FALSE(p.midFrequency);
    EXPECT_FALSE(p.maxCorrectionBoost);
}

TEST(CustomParameterMapping, PositionTextCarriesAPercentSign)
{
    EXPECT_EQ(Mapping::positionText(50), "50 %");
    EXPECT_EQ(Mapping::positionText(0), "0 %");
}

// Which slider writes which of the eighteen entries, and with what, at
// positions where every formula gives a different number.
TEST(CustomParameterMapping, EachSliderWritesItsOwnEntries)
{
    using E = EntryNames;
    using S = Mapping::Slider;
    Mapping::Positions positions;
    positions.lowFrequency = 50;         // MP lower window 60416
    positions.lowFrequencyPreEcho = 100; // divisor 32: EP lower window 1888
    positions.midFrequency = 5;          // exponent 0.58
    positions.midFrequencyPreEcho = 67;  // exponent 1.0
    positions.highFrequency = 19;        // upper window 41
    positions.maxCorrectionBoost = 45;   // gain 2.4, 7.6 dB
    // Shared by both low frequency sliders, because the window is 60416 / 32 = 1888 and depends on
    // the two positions together. Half of it is 944, and three quarters of that is 708. Moving
    // either slider must rewrite all five entries, or they would no longer fit each other.
    const QList<Mapping::EntryValue> excessPhase{{E::EPLowerWindow, "1888"},
                                                 {E::EPPFFinalWindow, "1888"},
                                                 {E::ISPELowerWindow, "944"},
                                                 {E::MSFilterDelay, "944"},
                                                 {E::ISPEUpperWindow, "708"}};
    struct Case {
        S slider;
        QList<Mapping::EntryValue> entries;
        // The boost slider shows decibels where the others show their position in percent.
        const char *readOut;
    };
    const Case cases[] = {
        {S::lowFrequency,
         QList<Mapping::EntryValue>{
             {E::MPLowerWindow, "60416"}, {E::MPPFFinalWindow, "60416"}, {E::RTOutWindow, "60416"}} +
             excessPhase,
         "50 %"},
        {S::lowFrequencyPreEcho, excessPhase, "100 %"},
        {S::midFrequency, {{E::MPWindowExponent, "0.58"}, {E::RTWindowExponent, "0.58"}}, "5 %"},
        {S::midFrequencyPreEcho, {{E::EPWindowExponent, "1.0"}}, "67 %"},
        {S::highFrequency,
         {{E::MPUpperWindow, "41"}, {E::EPUpperWindow, "41"}, {E::RTUpperWindow, "41"}, {E::RTWindowGap, "41"}},
         "19 %"},
        {S::maxCorrectionBoost, {{E::PLMaxGain, "2.4"}}, "7.6 dB"},
    };
    // Gathers the names over all sliders; names written by two of them count once.
    QSet<E> written;
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.slider));
        const auto entries = Mapping::entriesFor(c.slider, positions);
        // Ends the test on a different length, since the loop indexes both lists side by side.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, c.entries[i].name) << i;
            EXPECT_EQ(entries[i].value, c.entries[i].value) << EntryNameTexts::name(entries[i].name).toStdString();
            written.insert(entries[i].name);
        }
        EXPECT_EQ(Mapping::readOutFor(c.slider, positions.of(c.slider)), c.readOut);
    }
    // The template alone sets the rest.
    for (const E name : EntryNameTexts::all)
        EXPECT_EQ(written.contains(name), name != E::BCInitWindow && name != E::RTLowerWindow)
            << EntryNameTexts::name(name).toStdString();
}
