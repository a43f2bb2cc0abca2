/*
 * Checks how points read from a user's file become a target curve, or a stated refusal. Inputs and
 * results are written as short texts, which pointsFrom parses and curveText rebuilds, so a whole
 * curve compares as one string. An accepted import offers its points and a summary; a refused one
 * offers a fault and no points.
 */
#include "target/TargetImport.h"
#include "target/Targets.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

const TargetImport::Limits limits{.fewestPoints = 3, .lowestLevel = -30.0, .highestFrequency = 1.0e6};

// Turns "20 0|100 -2" into two points, frequency first. Every pair needs its space, because
// parts[1] is read without a check.
std::vector<TargetImport::Point> pointsFrom(const char *text)
{
    std::vector<TargetImport::Point> points;
    for (const QString &pair : QString::fromLatin1(text).split(QLatin1Char('|'))) {
        const QStringList parts = pair.split(QLatin1Char(' '));
        points.push_back({parts[0].toDouble(), parts[1].toDouble()});
    }
    return points;
}

QString curveText(const FrequencyAmplitudePoints &curve)
{
    QStringList lines;
    for (const auto &point : curve.getPoints())
        lines << QString::number(point->getFrequency()) + QLatin1Char(' ') + QString::number(point->getAmplitude());
    return lines.join(QLatin1Char('|'));
}

} // namespace

TEST(TargetImport, KeepsEveryPointAndAddsOnlyTheMissingEnds)
{
    struct Case {
        const char *file;
        const char *curve;
        const char *summary;
    };
    // Missing ends come in as 0 Hz at -30, 10 Hz at -10, 21000 Hz at the level before it and 22050
    // Hz at -30. In the first case 20000 has -9, so 21000 gets -9 too. The summary counts the
    // file's 5 points, not the curve's 9.
    const Case cases[] = {
        // A user's own curve: nothing of it moves; both ends are added.
        {"20 0|100 -2|300 -6|1000 -6|20000 -9", "0 -30|10 -10|20 0|100 -2|300 -6|1000 -6|20000 -9|21000 -9|22050 -30",
         "Imported 5 points from f.txt; added the end points at 0, 10, 21000 and 22050 Hz"},
        // Fractions round to whole hertz, as the editor's points are.
        {"0 -30|10 -10|31.6 0|99.5 -1|18000 -2", "0 -30|10 -10|32 0|100 -1|18000 -2|21000 -2|22050 -30",
         "Imported 5 points from f.txt; added the end points at 21000 and 22050 Hz"},
        // A start at or below 10 Hz is the file's own.
        {"5 -20|20 0|1000 0|21000 -3|22050 -30", "5 -20|20 0|1000 0|21000 -3|22050 -30",
         "Imported 5 points from f.txt"},
        // Another rate's end frequencies sit on the end columns.
        {"0 -30|10 -10|20 0|400 0|34000 -10|48000 -30", "0 -30|10 -10|20 0|400 0|21000 -10|22050 -30",
         "Imported 6 points from f.txt"},
        // One point above 20 kHz is the last; the second-to-last takes the level before it.
        {"30 0|1000 -1|20000 -4|24000 -30", "0 -30|10 -10|30 0|1000 -1|20000 -4|21000 -4|22050 -30",
         "Imported 4 points from f.txt; added the end points at 0, 10 and 21000 Hz"},
    };
    for (const Case &c : cases) {
        const TargetImport imported = TargetImport::from(pointsFrom(c.file), limits);
        // Has to stop the test here, since points() is null for a refused import and is
        // dereferenced next.
        ASSERT_TRUE(imported.isValid()) << c.file << ": " << imported.fault().toStdString();
        EXPECT_EQ(curveText(*imported.points()).toStdString(), c.curve) << c.file;
        EXPECT_EQ(imported.summary(QStringLiteral("f.txt")).toStdString(), c.summary) << c.file;
    }
}

TEST(TargetImport, ThePointsFileOfAnImportGivesEveryFrequencyBack)
{
    const TargetImport imported = TargetImport::from(pointsFrom("20 0|100 -2|300 -6|1000 -6|20000 -9"), limits);
    ASSERT_TRUE(imported.isValid());
    // At 44100 the last two lines are written at 21000 and 22050, the import's own end
    // frequencies, so nothing shifts. Another rate would replace them.
    EXPECT_EQ(Targets::pointsFileText(*imported.points(), 44100, QStringLiteral("|")).toStdString(),
              "0 -30.0|10 -10.0|20 0.0|100 -2.0|300 -6.0|1000 -6.0|20000 -9.0|21000 -9.0|22050 -30.0|");
}

TEST(TargetImport, RefusesWhatTheCurveCannotHold)
{
    // Each file breaks one rule. In the last, 30000, 34000 and 48000 all exceed 20 kHz, but only
    // the final two can move to the end columns.
    const std::pair<const char *, const char *> refused[] = {
        {"0 -30|22050 -30", "holds 2 points; a target needs 3 or more"},
        {"20 0|100 3|1000 0", "has a level of 3.0 dB at 100 Hz, outside the graph's 0 to -30 dB"},
        {"20 0|100.2 -1|100.4 -1|1000 0", "has two points at 100 Hz once rounded to whole hertz"},
        {"20 0|30000 -1|34000 -3|48000 -30", "has points above 20 kHz before its last two"},
    };
    for (const auto &[file, fault] : refused) {
        const TargetImport imported = TargetImport::from(pointsFrom(file), limits);
        EXPECT_EQ(imported.fault().toStdString(), fault) << file;
        EXPECT_EQ(imported.points(), nullptr) << file;
    }
}
