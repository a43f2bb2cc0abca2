/*
 * Builds report text with ReportText and checks the result, mostly by handing it to QuilletReading
 * and comparing what that reads with what went in. Peak lines are tried over a table of
 * magnitudes, failure lines over a table of reasons, and device records as three joined in one
 * string. The level line is compared with literal text instead. A change of wording or spacing on
 * one side of the pair shows up as a failed read-back.
 */
#include "app/ReportText.h"
#include "QuilletReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

namespace {

// The magnitude is linear with 1.0 as full scale, so the expected value is 20 * log10(magnitude):
// 0.1 gives -20. Zero has no logarithm and is expected as -999. The tolerance widens as more
// digits before the point leave less room for decimals.
struct PeakCase {
    double magnitude;
    double expectedDb; // what Quillet should read back
    double tolerance;
};

class PeakLine : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PeakLine, QuilletReadsTheLevelFromItsFiveCharacters)
{
    const auto c = GetParam();
    const std::string line = ReportText::peakMicLevelLine(c.magnitude);
    ASSERT_EQ(line.rfind("Peak Mic level", 0), 0u) << line;
    const auto text = QuilletReading::peakText(line + "\n");
    ASSERT_TRUE(text) << line;
    EXPECT_EQ(text->size(), 5u) << line;
    // Cutting at five characters must drop nothing but the blank before "dB".
    const auto open = line.find('(');
    // Takes what lies between the bracket and the unit: open + 2 skips the bracket and the
    // character after it, and stopping two short of ")" leaves out "dB". For a magnitude of 0.5
    // that is "-6.02 ", the five characters and one blank.
    const std::string uncut = line.substr(open + 2, line.find(')') - 2 - (open + 2));
    EXPECT_EQ(uncut, *text + " ") << line;
    std::size_t used = 0;
    const std::string number = text->substr(text->find_first_not_of(' '));
    // std::stod stops quietly at the first character it can't use, so the count it reports is
    // compared with the full length to prove that nothing but a number was there.
    const double read = std::stod(number, &used);
    EXPECT_EQ(used, number.size()) << line;
    EXPECT_NEAR(read, c.expectedDb, c.tolerance) << line;
}

// Case names are built from the index because GoogleTest takes only letters, digits and
// underscores there, which a printed magnitude such as 0.5 would break.
INSTANTIATE_TEST_SUITE_P(Levels, PeakLine,
                         ::testing::Values(PeakCase{0.5, -6.0206, 0.005},   // "-6.02", the loopback level
                                           PeakCase{1.0, 0.0, 0.0005},      // full scale
                                           PeakCase{0.99999, 0.0, 0.001},   // rounds to zero, not "-0.00"
                                           PeakCase{0.708, -3.0, 0.005},    // Quillet's orange edge
                                           PeakCase{0.31623, -10.0, 0.05},  // two digits before the point
                                           PeakCase{0.1, -20.0, 0.05},      // green/orange edge
                                           PeakCase{0.017783, -35.0, 0.05}, // orange/red edge
                                           PeakCase{1e-5, -100.0, 0.5},     // three digits
                                           PeakCase{0.0, -999.0, 0.5}),     // silence: a number, not "-inf"
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

// Every reason the recorder can give reaches Quillet's label in a few words,
// in red, on the speaker whose run failed; the other run's line stays its own.
TEST(FailureLine, QuilletShowsEachReasonOnTheFailedSpeakersLabel)
{
    const struct {
        ReportText::Failure failure;
        const char *words;
    } cases[] = {
        {ReportText::Failure::droppedInput, "dropouts"},
        {ReportText::Failure::droppedOutput, "dropouts"},
        {ReportText::Failure::stopped, "stream stopped"},
        {ReportText::Failure::interrupted, "interrupted"},
        {ReportText::Failure::device, "sound device"},
        {ReportText::Failure::commandLine, "command line"},
        {ReportText::Failure::fileNotWritten, "file not written"},
        {ReportText::Failure::noReference, "no timing reference"},
        {ReportText::Failure::silence, "silent input"},
        {ReportText::Failure::filter, "filter not usable"},
        {ReportText::Failure::error, "error"},
    };
    ASSERT_EQ(std::size(cases), std::size(ReportText::failures)) << "a reason without a case here";
    for (const auto &c : cases) {
        const std::string line = ReportText::failureLine(c.failure);
        SCOPED_TRACE(line);
        // Position decides the speaker: the first result line belongs to the left and the second
        // to the right, while the "Error:" line before them takes no place.
        const auto labels =
            QuilletReading::labels("Error: something\n" + line + "\n" + ReportText::peakMicLevelLine(0.5) + "\n");
        ASSERT_TRUE(labels.left && labels.right);
        EXPECT_EQ(labels.left->text, std::string("Left channel peak: failed (") + c.words + ")");
        EXPECT_TRUE(labels.left->red);
        EXPECT_TRUE(labels.left->failed);
        EXPECT_EQ(labels.right->text, "Right channel peak: -6.02 db");
        EXPECT_FALSE(labels.right->failed);

        // The same two lines in the other order, so the failure lands on the right. The carriage
        // return must not reach the label.
        const auto right = QuilletReading::labels(ReportText::peakMicLevelLine(0.5) + "\n" + line + "\r\n");
        ASSERT_TRUE(right.right);
        EXPECT_EQ(right.right->text, std::string("Right channel peak: failed (") + c.words + ")");
    }
}

TEST(LevelLine, ReadsInDecibelsOfFullScaleWithOneDecimal)
{
    // 20 * log10(0.5) is -6.02 and 20 * log10(0.0625) is -24.08, each rounded to one decimal.
    EXPECT_EQ(ReportText::levelLine(0.5, 0.0625), "Level: peak -6.0 dBFS, rms -24.1 dBFS");
    EXPECT_EQ(ReportText::levelLine(1.0, 0.24), "Level: peak 0.0 dBFS, rms -12.4 dBFS");
    EXPECT_EQ(ReportText::levelLine(0.0, 0.0), "Level: peak -120.0 dBFS, rms -120.0 dBFS"); // silence: a number
}

TEST(DeviceRecord, ReadsBackAsQuilletParsesIt)
{
    ReportText::DeviceRecord ok;
    ok.number = 3;
    ok.name = "USB Audio = Mic";
    ok.probed = true;
    ok.outputChannels = 2;
    ok.inputChannels = 0;
    ok.sampleRates = {44100, 96000};
    // Sets neither probed nor the channel counts, so the checks below rely on the record's
    // defaults; the output count then reads back as -1.
    ReportText::DeviceRecord broken;
    broken.number = 4;
    broken.name = "Busy card";
    broken.problem = "Device unavailable";
    ReportText::DeviceRecord none;
    none.number = 5;
    none.name = "Odd card";
    none.probed = true;
    none.outputChannels = 8;
    none.inputChannels = 8;

    // The records are joined with nothing added between them, so each has to mark its own end for
    // the next one to be found.
    const auto devices = QuilletReading::devices(ReportText::deviceRecord(ok) + ReportText::deviceRecord(broken) +
                                                 ReportText::deviceRecord(none));
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].number, 3);
    EXPECT_EQ(devices[0].name, "USB Audio - Mic"); // an "=" would cut the name short
    EXPECT_TRUE(devices[0].probed);
    EXPECT_EQ(devices[0].outputChannels, 2);
    EXPECT_EQ(devices[0].inputChannels, 0);
    EXPECT_EQ(devices[0].rates, (std::vector<std::string>{"44100", "96000"}));
    EXPECT_EQ(devices[1].number, 4);
    EXPECT_FALSE(devices[1].probed);
    EXPECT_EQ(devices[1].outputChannels, -1);
    // No rate at all still ends the record cleanly; Quillet keeps no rates.
    EXPECT_EQ(devices[2].number, 5);
    EXPECT_TRUE(devices[2].rates.empty());
}

} // namespace
