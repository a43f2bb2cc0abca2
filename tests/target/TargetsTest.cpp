/*
 * Covers the preset targets, the end frequencies for each sampling rate, and the points file made
 * from a curve. The text tests go through fileOf and compare complete files, so line order, number
 * format and the closing line break all count. The last test writes to disk inside a temporary
 * working directory, first with the tool folder present and then without it.
 */
#include "target/Targets.h"
#include "ScopedWorkingDirectory.h"
#include "settings/Options.h"
#include "tools/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString fileOf(const FrequencyAmplitudePoints &points, int rate)
{
    return Targets::pointsFileText(points, rate, "\n");
}

FrequencyAmplitudePoints set(std::initializer_list<std::pair<double, double>> points)
{
    FrequencyAmplitudePoints s;
    for (auto [f, a] : points)
        s.addFrequencyAmplitudePoint(f, a);
    return s;
}

} // namespace

TEST(Targets, PresetsHaveTheirPointCounts)
{
    Options options;
    Targets targets(options);
    const std::pair<TargetNames, int> counts[] = {{TargetNames::Flat, 7},     {TargetNames::BK, 8},
                                                  {TargetNames::BK2, 8},      {TargetNames::BK3, 8},
                                                  {TargetNames::DeepTilt, 9}, {TargetNames::DeepTilt2, 9}};
    for (auto [name, count] : counts)
        EXPECT_EQ(targets.getTarget(name)->getNumberOfFrequencyDataPoints(), count);
}

TEST(Targets, RateTables)
{
    // Columns are the sampling rate, final frequency and semi-final frequency. The last two rows
    // are unlisted rates, which fall back to the 44100 values: 22050 is not halved.
    const int rates[][3] = {{44100, 22050, 21000}, {48000, 24000, 22000}, {88200, 44100, 32050},
                            {96000, 48000, 34000}, {22050, 22050, 21000}, {12345, 22050, 21000}};
    for (const auto &r : rates) {
        EXPECT_EQ(Targets::getFinalRate(r[0]), r[1]);
        EXPECT_EQ(Targets::getSemiFinalRate(r[0]), r[2]);
    }
}

TEST(Targets, FlatPointsFileAtBothEndsOfTheRates)
{
    Options options;
    Targets targets(options);
    const auto flat = targets.getTarget(TargetNames::Flat);
    EXPECT_EQ(fileOf(*flat, 44100), "0 -30.0\n10 -10.0\n20 0.0\n18000 0.0\n20000 0.0\n21000 -3.0\n22050 -30.0\n");
    // Only the last two frequencies follow the rate: 21000 becomes 34000 and 22050 becomes 48000,
    // with their levels unchanged.
    EXPECT_EQ(fileOf(*flat, 96000), "0 -30.0\n10 -10.0\n20 0.0\n18000 0.0\n20000 0.0\n34000 -3.0\n48000 -30.0\n");
}

TEST(Targets, LineRulesForSmallAndOddSets)
{
    EXPECT_EQ(fileOf(FrequencyAmplitudePoints(), 44100), "");
    EXPECT_EQ(fileOf(set({{500, -2.5}}), 44100), "0 -2.5\n");
    // The first point is always written at 0 and the last at the final frequency, so 500 and 700
    // become 0 and 24000.
    EXPECT_EQ(fileOf(set({{500, -2.5}, {700, -10}}), 48000), "0 -2.5\n24000 -10.0\n");
    // A user point between 21000 and 22050 takes the semi-final frequency; 21000 keeps its own.
    EXPECT_EQ(fileOf(set({{0, -30}, {100.9, 0}, {21000, -3}, {21500, -4}, {22050, -30}}), 44100),
              "0 -30.0\n100 0.0\n21000 -3.0\n21000 -4.0\n22050 -30.0\n");
    // Very small and very large levels take exponent form with a capital E. The point at 200 is
    // second to last, so it is written at 21000.
    EXPECT_EQ(fileOf(set({{0, -30}, {100, 0.0001}, {200, 1e7}, {22050, -30}}), 44100),
              "0 -30.0\n100 1.0E-4\n21000 1.0E7\n22050 -30.0\n");
}

TEST(Targets, CopiesAreIndependent)
{
    Options options;
    Targets one(options);
    Targets two(options);
    one.getTarget(TargetNames::Flat)->getFrequencyAmplitudePoint(3)->setAmplitude(-6);
    EXPECT_EQ(two.getTarget(TargetNames::Flat)->getFrequencyAmplitudePoint(3)->getAmplitude(), 0.0);
    EXPECT_EQ(one.getTarget(TargetNames::BK)->getFrequencyAmplitudePoint(3)->getAmplitude(), 0.0);
}

TEST(Targets, WritesTheSettingsCurveIntoTheToolFolder)
{
    ScopedWorkingDirectory cwd;
    QDir(cwd.path()).mkpath("drc-3.2.0/sample");
    Options options;
    options.setRoomCorrectionRoot(cwd.path());
    Targets targets(options);
    // Set after Targets was built, so the write has to take the curve from the options at the time
    // of the call.
    options.setPoints(targets.getTarget(TargetNames::BK));
    const auto written = targets.writeTargetPointsFile(48000);
    QFile file(cwd.filePath("drc-3.2.0/sample/QuilletCustomizedPoints.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    // Guards the dereference below; the returned text must equal what reached the disk.
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, text);
    EXPECT_TRUE(text.startsWith("0 -30.0"));
    EXPECT_TRUE(text.contains("12800 -5.0"));
    EXPECT_TRUE(text.trimmed().endsWith("24000 -30.0"));

    // No sample folder: two diagnostic lines, no crash, the cause for the caller.
    Options elsewhere;
    elsewhere.setRoomCorrectionRoot(cwd.filePath("missing"));
    elsewhere.setPoints(targets.getTarget(TargetNames::Flat));
    QStringList reported;
    // The sink holds a reference to the local list, so it must be cleared before the test ends.
    // The check in between is an EXPECT, which lets a failure still reach that reset.
    Diagnostics::setSink([&](const QString &line) { reported << line; });
    QString why;
    EXPECT_FALSE(Targets(elsewhere).writeTargetPointsFile(44100, &why));
    Diagnostics::setSink({});
    EXPECT_EQ(reported.size(), 2) << reported.join('\n').toStdString();
    EXPECT_TRUE(why.startsWith("could not write QuilletCustomizedPoints.txt: ")) << why.toStdString();
    // A failed write must not create the missing folder, which is why the first half made its own
    // with mkpath.
    EXPECT_FALSE(QFileInfo::exists(cwd.filePath("missing")));
}
