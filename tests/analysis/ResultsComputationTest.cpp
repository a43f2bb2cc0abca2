#include "analysis/ResultsComputation.h"
#include "ResultsFixture.h"
#include "SampleFileWriting.h"
#include "analysis/FilterCatalog.h"
#include "analysis/ResultsCsv.h"
#include "analysis/ResultsCurves.h"
#include "engine/RunRecord.h"
#include "target/Targets.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace {

using namespace SampleFileWriting;
using Speaker = ToolFolder::Speaker;

using namespace ResultsFixture;

TEST(ResultsComputationTest, AUnitFilterLeavesTheMeasuredResponseAndAnInverseFlattensIt)
{
    ToolFolderFixture tools;
    tools.recording(Speaker::left, echoRoom(0.5, 10));
    tools.recording(Speaker::right, echoRoom(-0.3, 30));
    tools.filter("SOFT", wav({1.0}, {1.0}, 44100));
    // The left echo's inverse, 1 − 0.5 z^-10 + 0.25 z^-20 − …, on the left only.
    std::vector<double> inverse(200, 0.0);
    for (std::size_t k = 0, at = 0; at < inverse.size(); ++k, at += 10)
        inverse[at] = std::pow(-0.5, static_cast<double>(k));
    tools.filter("CUSTOM_3", wav(inverse, {2.0}, 44100));

    const ResultsComputation::Results r = tools.compute({"SOFT", "CUSTOM_3"});
    EXPECT_TRUE(r.faults.isEmpty()) << r.faults.join('\n').toStdString();
    ASSERT_TRUE(r.channels[0].ok && r.channels[1].ok);
    ASSERT_EQ(r.filters.size(), 2);
    EXPECT_GT(r.channels[0].deviation.maximum, 3.0);

    const ResultsComputation::Filter &soft = r.filters[0];
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(soft.channels[c].ok);
        for (qsizetype i = 0; i < r.target.size(); ++i)
            ASSERT_NEAR(soft.channels[c].corrected[i], r.channels[c].measured[i], 1e-6) << c << " " << i;
        EXPECT_NEAR(soft.channels[c].deviation.maximum, r.channels[c].deviation.maximum, 1e-6);
        EXPECT_NEAR(soft.channels[c].filter.front(), 0.0, 1e-9);
    }
    const ResultsComputation::Filter &custom = r.filters[1];
    EXPECT_LT(custom.channels[0].deviation.maximum, 0.1);
    // The right channel only gains 6 dB, which is no deviation.
    EXPECT_NEAR(custom.channels[1].deviation.maximum, r.channels[1].deviation.maximum, 1e-6);
    EXPECT_NEAR(custom.channels[1].filter.front(), 20 * std::log10(2.0), 1e-6);
    // Impulses run from 5 ms before their peak.
    EXPECT_NEAR(custom.channels[0].impulse.front().x(), -5.0, 0.03);
    EXPECT_NEAR(r.channels[1].impulse.back().x(), 50.0, 0.03);
}

TEST(ResultsComputationTest, EachFilterIsJudgedAgainstTheTargetItsRecordNames)
{
    ToolFolderFixture tools;
    // A nearly flat room, so a tilted target is what sets the figure apart.
    tools.recording(Speaker::left, echoRoom(0.05, 10));
    tools.recording(Speaker::right, echoRoom(-0.05, 30));
    FrequencyAmplitudePoints flat;
    flat.addFrequencyAmplitudePoint(20, 0);
    flat.addFrequencyAmplitudePoint(20000, 0);
    // With the ends every curve has, so its points file holds the same points.
    FrequencyAmplitudePoints tilt;
    for (const auto &[hz, db] :
         {std::pair{0.0, -30.0}, {10.0, -10.0}, {20.0, 0.0}, {20000.0, -12.0}, {21000.0, -12.0}, {22050.0, -30.0}})
        tilt.addFrequencyAmplitudePoint(hz, db);
    const auto record = [&](const QString &name, const FrequencyAmplitudePoints &target) {
        const RunRecord::Sources sources{tools.root(), rate, std::nullopt, std::nullopt};
        write(ToolFolder::fileSystemPath(RunRecord::fileIn(tools.root(), rate, name)),
              RunRecord::standardText(sources, name.toLower(), Targets::pointsFileText(target, 44100, "\n")).toUtf8());
    };
    // Made for a tilt before the curve went back to flat; made for today's
    // flat curve; made before records were kept.
    for (const char *name : {"SOFT", "NORMAL", "MINIMAL"})
        tools.filter(name, wav({1.0}, {1.0}, 44100));
    record("SOFT", tilt);
    record("NORMAL", flat);

    const ResultsComputation::Results r = tools.compute({"MINIMAL", "SOFT", "NORMAL"});
    ASSERT_TRUE(r.faults.isEmpty()) << r.faults.join('\n').toStdString();
    const ResultsComputation::Filter &minimal = r.filters[0], &soft = r.filters[1], &normal = r.filters[2];
    EXPECT_FALSE(minimal.targetDiffers);
    EXPECT_FALSE(normal.targetDiffers);
    EXPECT_TRUE(soft.targetDiffers);
    EXPECT_EQ(minimal.target, r.target);
    EXPECT_EQ(normal.target, r.target);
    const QVector<double> tiltCurve = ResponseAnalysis::targetDecibels(tilt, ResponseAnalysis::displayFrequencies());
    EXPECT_EQ(soft.target, tiltCurve);
    for (std::size_t c = 0; c < 2; ++c) {
        // A unit filter leaves the room as it is: against today's target it
        // scores the measurement's figure, against its own the tilt's. The
        // prediction goes through an FFT convolution, whose rounding over the
        // window's long lead-in moves the figure by a few units in the last place.
        EXPECT_NEAR(normal.channels[c].deviation.standardDeviation, r.channels[c].deviation.standardDeviation, 1e-12);
        const auto own = ResponseAnalysis::deviation(soft.channels[c].corrected, tiltCurve);
        EXPECT_DOUBLE_EQ(soft.channels[c].deviation.standardDeviation, own.standardDeviation);
        EXPECT_GT(std::abs(own.standardDeviation - r.channels[c].deviation.standardDeviation), 0.5) << c;
    }
}

TEST(ResultsComputationTest, BadFilesAreNamedWhileEverythingElseIsComputed)
{
    ToolFolderFixture tools;
    tools.recording(Speaker::left, echoRoom(0.5, 10));
    tools.recording(Speaker::right, std::vector<double>(8820, 0.0));
    tools.filter("SOFT", wav({1.0}, {1.0}, 44100));
    tools.filter("STRONG", wav({1.0}, {1.0}, 48000));
    const QByteArray whole = wav({1.0, 0.5, 0.25}, {1.0, 0.5, 0.25}, 44100);
    tools.filter("CUSTOM_1", whole.left(whole.size() - 3));

    const ResultsComputation::Results r = tools.compute({"SOFT", "STRONG", "CUSTOM_1", "NORMAL"});
    EXPECT_EQ(r.faults, QStringList({
                            "RightSpeakerImpulseResponse44100.pcm: no clear peak: every sample is zero",
                            "Stereo44100STRONG.wav: sampled at 48000 Hz, not 44100 Hz",
                            "Stereo44100CUSTOM_1.wav: cut off: 21 of its 24 bytes of samples are there",
                            "Stereo44100NORMAL.wav: the file is missing",
                        }));
    EXPECT_TRUE(r.channels[0].ok);
    EXPECT_FALSE(r.channels[1].ok);
    ASSERT_EQ(r.filters.size(), 4);
    EXPECT_TRUE(r.filters[0].ok);
    EXPECT_TRUE(r.filters[0].channels[0].ok);
    // Without its recording the right channel has no corrected curve, but the filter's own response shows.
    EXPECT_FALSE(r.filters[0].channels[1].ok);
    EXPECT_EQ(r.filters[0].channels[1].filter.size(), r.target.size());
    EXPECT_FALSE(r.filters[1].ok || r.filters[2].ok || r.filters[3].ok);
}

TEST(ResultsComputationTest, CsvHasOneRowPerDisplayFrequencyAndEmptyCellsForWhatIsMissing)
{
    ToolFolderFixture tools;
    tools.recording(Speaker::left, echoRoom(0.5, 10));
    tools.filter("SOFT", wav({0.5}, {1.0}, 44100));
    tools.filter("CUSTOM_2", wav({1.0}, {1.0}, 44100));
    // The left speaker measured through SOFT: the room at SOFT's left half level.
    std::vector<double> through = echoRoom(0.5, 10);
    for (double &v : through)
        v *= 0.5;
    tools.verified(Speaker::left, "SOFT", rawFloats(through));
    const ResultsComputation::Results r = tools.compute({"SOFT", "CUSTOM_2"});

    // Only the ticked filters, in the order given; a decimal comma in the user's language changes nothing.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList lines = ResultsCsv::text(r, {"CUSTOM_2", "SOFT"}).split('\n');
    QLocale::setDefault(before);
    ASSERT_EQ(lines.size(), ResponseAnalysis::displayFrequencies().size() + 3);
    // The smoothing the curves were taken with comes first, as a comment line.
    EXPECT_EQ(lines[0], "# smoothing: 1/6 octave");
    // The curves measured through the filters come after every earlier column, in the same filter order.
    EXPECT_EQ(lines[1], "frequency_hz,left_measured_db,right_measured_db,target_db,left_CUSTOM_2_db,"
                        "right_CUSTOM_2_db,left_SOFT_db,right_SOFT_db,left_CUSTOM_2_through_db,"
                        "right_CUSTOM_2_through_db,left_SOFT_through_db,right_SOFT_through_db");
    EXPECT_TRUE(lines.back().isEmpty());
    const QStringList first = lines[2].split(',');
    ASSERT_EQ(first.size(), 12);
    EXPECT_EQ(first[0], "20.0000");
    EXPECT_EQ(first[1], QString::number(r.channels[0].measured[0], 'f', 4));
    EXPECT_EQ(first[2], ""); // no right recording
    EXPECT_EQ(first[3], "0.0000");
    EXPECT_EQ(first[5], "");
    EXPECT_NEAR(first[6].toDouble() - first[1].toDouble(), 20 * std::log10(0.5), 1e-3);
    // Measured through SOFT as predicted; nothing was measured through CUSTOM_2 or on the right.
    EXPECT_EQ(first[8], "");
    EXPECT_EQ(first[9], "");
    EXPECT_NEAR(first[10].toDouble(), first[6].toDouble(), 1e-3);
    EXPECT_EQ(first[11], "");
    const QStringList last = lines[lines.size() - 2].split(',');
    EXPECT_EQ(last[0], QString::number(ResponseAnalysis::displayFrequencies().back(), 'f', 4));
}

// A recording made through a filter is read as a recording is and judged
// against the filter's own target, beside the prediction; a bad one is a
// fault line naming it, and a filter never measured through is no fault.
TEST(ResultsComputationTest, AMeasurementThroughAFilterIsJudgedBesideItsPrediction)
{
    ToolFolderFixture tools;
    tools.recording(Speaker::left, echoRoom(0.5, 10));
    tools.recording(Speaker::right, echoRoom(0.5, 10));
    tools.filter("SOFT", wav({1.0}, {1.0}, 44100));
    tools.filter("NORMAL", wav({1.0}, {1.0}, 44100));
    // Through SOFT the left speaker came out flat: the echo is gone.
    tools.verified(Speaker::left, "SOFT", rawFloats(echoRoom(0.0, 10)));
    tools.verified(Speaker::right, "SOFT", QByteArray(4 * 8820, '\0'));
    const ResultsComputation::Results r = tools.compute({"SOFT", "NORMAL"});
    EXPECT_EQ(r.faults, QStringList({"RightSpeakerVerified44100SOFT.pcm: no clear peak: every sample is zero"}));
    ASSERT_EQ(r.filters.size(), 2);
    const auto &soft = r.filters[0].channels;
    ASSERT_TRUE(soft[0].ok && soft[0].verifiedOk);
    EXPECT_FALSE(soft[1].verifiedOk);
    EXPECT_TRUE(soft[1].ok) << "the prediction stands without the measurement through";
    // The prediction keeps the echo's comb; the measurement through has none.
    EXPECT_GT(soft[0].deviation.standardDeviation, 1.0);
    EXPECT_LT(soft[0].verifiedDeviation.standardDeviation, 0.01);
    EXPECT_FALSE(r.filters[1].channels[0].verifiedOk || r.filters[1].channels[1].verifiedOk);

    // Results draws it solid in the filter's colour beside the dashed
    // prediction, with its own deviation figure.
    const ResultsCurves::Shown shown = ResultsCurves::assemble(r, {.ticked = {"SOFT"}});
    const auto named = [&](const QString &name) {
        return std::find_if(shown.frequency.cbegin(), shown.frequency.cend(),
                            [&](const ResultsCurves::Curve &c) { return c.name == name; });
    };
    const auto through = named("Left SOFT measured through");
    const auto predicted = named("Left SOFT");
    ASSERT_NE(through, shown.frequency.cend());
    ASSERT_NE(predicted, shown.frequency.cend());
    EXPECT_EQ(through->line, ResultsCurves::Line::solid);
    EXPECT_EQ(predicted->line, ResultsCurves::Line::dashed);
    EXPECT_EQ(through->colour, predicted->colour);
    EXPECT_EQ(named("Right SOFT measured through"), shown.frequency.cend());
    EXPECT_EQ(shown.figures.filter("soft measured through, left").size(), 1) << shown.figures.join('\n').toStdString();
}

#ifdef Q_OS_LINUX
// The address space this process holds now, in bytes.
rlim_t addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toULongLong() * 1024;
    }
    return 0;
}

// In a child process: the computation with only a little more address space than it has, and an exit
// status that says whether it told of the shortage as it should.
[[noreturn]] void computeWithLittleMemory(const ToolFolderFixture &tools)
{
    const rlim_t limit = addressSpaceInUse() + (rlim_t{160} << 20);
    const rlimit bound{limit, limit};
    setrlimit(RLIMIT_AS, &bound);
    const ResultsComputation::Results r = tools.compute({"SOFT"});
    std::fprintf(stderr, "%s\n", qPrintable(r.faults.join(QLatin1Char('|'))));
    std::exit(r.faults == QStringList{"Not enough memory to compute the curves at 44100 Hz"} ? 0 : 1);
}

#if defined(__SANITIZE_ADDRESS__)
#define QUILLET_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLET_ADDRESS_SANITIZER 1
#endif
#endif

TEST(ResultsComputationDeathTest, RunningOutOfMemoryIsAFaultLineNotACrash)
{
#ifdef QUILLET_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's allocator ends the process when memory runs out";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ToolFolderFixture tools;
    // Long enough that the convolutions alone want far more than the limit below.
    std::vector<double> h(std::size_t{1} << 22, 0.0);
    h[441] = 1.0;
    tools.recording(Speaker::left, h);
    tools.recording(Speaker::right, h);
    tools.filter("SOFT", wav(h, h, 44100));
    ASSERT_NE(addressSpaceInUse(), 0U);
    EXPECT_EXIT(computeWithLittleMemory(tools), testing::ExitedWithCode(0), "Not enough memory");
}
#endif

TEST(FilterCatalogTest, ListsTheStandardTypesInRunOrderThenCustomFiltersByNumber)
{
    ToolFolderFixture tools;
    const QStringList files{"Stereo44100STRONG.wav",    "Stereo44100SOFT.wav",     "Stereo44100CUSTOM_10.wav",
                            "Stereo44100CUSTOM_2.wav",  "Stereo44100ERB.wav",      "Stereo48000NORMAL.wav",
                            "Stereo44100CUSTOM_02.wav", "Stereo44100CUSTOM_x.wav", "Stereo44100CUSTOM_.wav",
                            "Stereo44100soft.wav",      "Stereo44100CUSTOM_3.pcm"};
    const QString folder = ToolFolder::fileSystemPath(tools.root() + ToolFolder::convolverFilters);
    for (const QString &file : files)
        write(folder + QLatin1Char('/') + file, "x");
    QDir(folder).mkdir("Stereo44100NORMAL.wav"); // a folder is no filter
    EXPECT_EQ(FilterCatalog::filtersOf(tools.root(), rate),
              QStringList({"ERB", "SOFT", "STRONG", "CUSTOM_2", "CUSTOM_10"}));
    EXPECT_EQ(FilterCatalog::filtersOf(tools.root(), "48000"), QStringList({"NORMAL"}));
    EXPECT_TRUE(FilterCatalog::filtersOf(tools.root(), "96000").isEmpty());
}

} // namespace
