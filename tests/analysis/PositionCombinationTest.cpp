/*
 * Checks how recordings from several listening positions are grouped into a session, named in
 * words, and combined into the one left and right pair. The grouping tests work on Position values
 * alone, with times counted from a common start. The PositionFolder tests write numbered
 * recordings to a temporary folder, call write(), present() or inUse() on it, and look at the
 * files afterwards. write() returns nothing on success and a sentence on failure, and a failure
 * must leave the earlier pair byte for byte. inUse() gives the positions behind the present pair,
 * or nothing once that pair has been replaced.
 */
#include "analysis/PositionCombination.h"

#include "SampleFileWriting.h"
#include "analysis/MeasurementCheck.h"
#include "analysis/SampleFiles.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "QtPrinting.h"

namespace {

using Position = PositionCombination::Position;

// The times in the table below are offsets in minutes from this moment, so a row can be read
// without dates.
const QDateTime start(QDate(2026, 12, 21), QTime(10, 0));

// A position whose left and right were recorded `minutes` after 10:00, a
// minute apart, or with one of them missing.
Position at(int number, double minutes, bool complete = true)
{
    Position position;
    position.number = number;
    // With `complete` false, `right` keeps its default value, which is how a position with one
    // recording missing looks to latestSession().
    position.left = start.addSecs(qint64(minutes * 60));
    if (complete)
        position.right = start.addSecs(qint64(minutes * 60) + 60);
    return position;
}

TEST(PositionCombination, TheLatestSessionIsTheNewestRunCountedDownFromItsLastPosition)
{
    // In the second row the newest position is 3, at 66 minutes; counting down gives 2 and 1,
    // while 4 to 6 are older leftovers. In the incomplete row 1 and 3 are just six minutes apart,
    // yet 1 is left out because the count stops at 2.
    const struct {
        const char *what;
        QList<Position> positions;
        QList<int> session;
    } cases[] = {
        {"one run", {at(1, 0), at(2, 3), at(3, 6)}, {1, 2, 3}},
        {"stale positions of a longer run an hour before",
         {at(1, 60), at(2, 63), at(3, 66), at(4, 9), at(5, 12), at(6, 15)},
         {1, 2, 3}},
        {"a run stopped after position 1 leaves the older 2 and 3 out", {at(1, 20), at(2, 8), at(3, 11)}, {1}},
        {"a sitting broken by more than ten minutes", {at(1, 0), at(2, 25), at(3, 28)}, {2, 3}},
        {"an incomplete position breaks the run", {at(1, 0), at(2, 3, false), at(3, 6)}, {3}},
        {"nothing complete", {at(1, 0, false)}, {}},
        {"none", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PositionCombination::latestSession(c.positions), c.session) << c.what;
}

TEST(PositionCombination, NamesThePositionsInWords)
{
    EXPECT_EQ(PositionCombination::positionsText({4}), "position 4");
    EXPECT_EQ(PositionCombination::positionsText({1, 2}), "positions 1 and 2");
    EXPECT_EQ(PositionCombination::positionsText({1, 3, 5}), "positions 1, 3 and 5");
}

// A sample folder with recordings at 44100 laid out as the recorder leaves them.
class PositionFolder : public testing::Test {
protected:
    static constexpr int rate = 44100;
    // Has to spell the same number as `rate`: file names are built from the text, sample counts
    // and the pre-roll from the integer.
    const QString rateText = QStringLiteral("44100");

    // ASSERT_TRUE returns from its function and cannot be used in a constructor, so a failure here
    // is recorded and the test goes on.
    PositionFolder() { EXPECT_TRUE(QDir(root.path()).mkpath(QStringLiteral("drc-3.2.0/sample"))); }

    static std::vector<double> impulse(qsizetype delay, double height)
    {
        std::vector<double> samples(static_cast<std::size_t>(MeasurementCheck::expectedLength(rate)), 0.0);
        // The last value written is at + 40, so a delay has to leave that much room before the
        // end. Equal heights give the same shape at every delay, so such positions differ by a
        // pure shift.
        const qsizetype at = MeasurementCheck::preRoll(rate) + delay;
        samples[static_cast<std::size_t>(at)] = height;
        samples[static_cast<std::size_t>(at + 3)] = -0.3 * height;
        samples[static_cast<std::size_t>(at + 40)] = 0.1 * height;
        return samples;
    }

    QString path(const QString &name) const { return root.path() + QStringLiteral("/drc-3.2.0/sample/") + name; }

    void writePosition(int position, const std::vector<double> &left, const std::vector<double> &right) const
    {
        // Writes the numbered files alone; the unnumbered pair is what write() produces, and tests
        // that need an earlier one store it themselves.
        SampleFileWriting::write(path(ToolFolder::positionFileName(ToolFolder::Speaker::left, rateText, position)),
                                 SampleFileWriting::rawFloats(left));
        SampleFileWriting::write(path(ToolFolder::positionFileName(ToolFolder::Speaker::right, rateText, position)),
                                 SampleFileWriting::rawFloats(right));
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // The marker text keeps a vanished file from passing as an empty one when its bytes are
        // compared with a recording's.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QString left() const { return ToolFolder::impulseFileName(ToolFolder::Speaker::left, rateText); }
    QString right() const { return ToolFolder::impulseFileName(ToolFolder::Speaker::right, rateText); }

    // Removes the folder with all its files when the fixture goes. Each test gets a fixture of its
    // own, so no recordings carry over.
    QTemporaryDir root;
};

TEST_F(PositionFolder, WritesTheCombinedPairAndKnowsItIsInUseUntilItIsReplaced)
{
    // The left pulses come 1, 2 and 3 samples after the pre-roll and the right ones 21, 22 and 23,
    // so the right side trails by 20 in each position.
    for (int position = 1; position <= 3; ++position)
        writePosition(position, impulse(position, 0.5), impulse(20 + position, 0.4));
    EXPECT_FALSE(PositionCombination::inUse(root.path(), rateText));
    ASSERT_EQ(PositionCombination::write(root.path(), rateText, {1, 2, 3}), std::nullopt);
    for (const QString &name : {left(), right()}) {
        const SampleFiles::Mono combined = SampleFiles::readImpulse(path(name), rate);
        EXPECT_TRUE(combined.ok()) << name.toStdString() << ": " << combined.fault.toStdString();
        EXPECT_EQ(qsizetype(combined.samples.size()), MeasurementCheck::expectedLength(rate)) << name.toStdString();
    }
    // Nothing is left beside the pair but its record.
    EXPECT_EQ(QDir(path(QString()))
                  .entryList({QStringLiteral("*.previous"), QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden),
              QStringList());
    EXPECT_EQ(PositionCombination::inUse(root.path(), rateText), (QList<int>{1, 2, 3}));
    // The record belongs to one rate: a pair combined at 44100 says nothing about 48000.
    EXPECT_FALSE(PositionCombination::inUse(root.path(), QStringLiteral("48000")));

    // A new single recording or an import over the pair ends its use.
    SampleFileWriting::write(path(right()), SampleFileWriting::rawFloats(impulse(7, 0.5)));
    // Just the right file was overwritten. The left is still the combined one, but half a pair no
    // longer counts as in use.
    EXPECT_FALSE(PositionCombination::inUse(root.path(), rateText));
}

TEST_F(PositionFolder, APositionThatCannotBeReadIsNamedAndTheEarlierPairStays)
{
    const QByteArray earlierLeft = SampleFileWriting::rawFloats(impulse(5, 0.25));
    const QByteArray earlierRight = SampleFileWriting::rawFloats(impulse(9, 0.25));
    SampleFileWriting::write(path(left()), earlierLeft);
    SampleFileWriting::write(path(right()), earlierRight);
    writePosition(1, impulse(1, 0.5), impulse(2, 0.5));
    std::vector<double> spoiled = impulse(3, 0.5);
    // Position 1 and the left side of position 2 are good, so the fault lies in the last file
    // named, and a left result written before the right one was read would show below.
    spoiled[1000] = std::numeric_limits<double>::quiet_NaN();
    writePosition(2, impulse(3, 0.5), spoiled);
    const struct {
        const char *what;
        QList<int> positions;
        const char *names;
    } cases[] = {
        {"a sample that is not a number", {1, 2}, "RightSpeakerImpulseResponse44100_P2.pcm: "},
        {"a position with no files", {1, 4}, "LeftSpeakerImpulseResponse44100_P4.pcm: "},
        {"nothing ticked", {}, "no position is chosen"},
    };
    for (const auto &c : cases) {
        const auto problem = PositionCombination::write(root.path(), rateText, c.positions);
        // Stops here on an unexpected success, since the next line dereferences `problem`.
        ASSERT_TRUE(problem) << c.what;
        EXPECT_TRUE(problem->startsWith(QLatin1String(c.names))) << c.what << ": " << problem->toStdString();
        EXPECT_EQ(read(left()), earlierLeft) << c.what;
        EXPECT_EQ(read(right()), earlierRight) << c.what;
        // A failed write may not leave a record either, or the untouched earlier pair would pass
        // for a combined one.
        EXPECT_FALSE(PositionCombination::inUse(root.path(), rateText)) << c.what;
    }
}

TEST_F(PositionFolder, ListsThePositionsWithTheLatestSessionMarked)
{
    writePosition(1, impulse(1, 0.5), impulse(2, 0.5));
    writePosition(2, impulse(1, 0.5), impulse(2, 0.5));
    // Written last but for the left speaker only: the newest file in the folder must not start a
    // session when its position is incomplete.
    SampleFileWriting::write(path(ToolFolder::positionFileName(ToolFolder::Speaker::left, rateText, 5)),
                             SampleFileWriting::rawFloats(impulse(1, 0.5)));
    const QList<Position> positions = PositionCombination::present(root.path(), rateText);
    // Numbers 3 and 4 have no files and get no entry, so index 2 holds position 5. The assertion
    // also guards the indexing below.
    ASSERT_EQ(positions.size(), 3);
    EXPECT_EQ(positions[0].number, 1);
    EXPECT_TRUE(positions[0].latestSession);
    EXPECT_TRUE(positions[1].latestSession);
    EXPECT_EQ(positions[2].number, 5);
    EXPECT_FALSE(positions[2].isComplete());
    EXPECT_FALSE(positions[2].latestSession);
}

} // namespace
