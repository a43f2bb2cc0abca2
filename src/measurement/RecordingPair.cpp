/*
 * Takes the file times of a left and a right recording, decides whether they belong together and
 * words the answer for the user. The times come from the disk or from the caller; after that the
 * comparisons and texts work on the two optional values alone. Each text that needs both times is
 * empty while one is missing.
 */
#include "RecordingPair.h"

#include "tools/ToolFolder.h"

#include <QFileInfo>
#include <cstdlib>

namespace {

std::optional<QDateTime> madeAt(const QString &toolPath)
{
    const QFileInfo info(ToolFolder::fileSystemPath(toolPath));
    // A missing file and a folder of that name both count as no recording.
    if (!info.isFile())
        return std::nullopt;
    return info.lastModified();
}

} // namespace

RecordingPair RecordingPair::of(const QString &root, const QString &rate)
{
    return fromTimes(madeAt(ToolFolder::impulseFile(root, ToolFolder::Speaker::left, rate)),
                     madeAt(ToolFolder::impulseFile(root, ToolFolder::Speaker::right, rate)));
}

RecordingPair RecordingPair::fromTimes(std::optional<QDateTime> left, std::optional<QDateTime> right)
{
    RecordingPair pair;
    pair.left = std::move(left);
    pair.right = std::move(right);
    return pair;
}

bool RecordingPair::fromDifferentSessions() const
{
    // The completeness test has to come first, since both optionals are dereferenced after it. The
    // limit itself still passes as one session: 600 seconds apart is the same, 601 is not.
    return isComplete() && std::llabs(left->secsTo(*right)) > sessionGapSeconds;
}

bool RecordingPair::sameDay() const
{
    // Compares calendar dates, not distance: 23:55 and 00:10 are 15 minutes apart but not of the
    // same day, so their texts carry dates.
    return isComplete() && left->date() == right->date();
}

QString RecordingPair::timeText(const QDateTime &time, bool withDate)
{
    return time.toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("HH:mm"));
}

QString RecordingPair::timesText() const
{
    if (!isComplete())
        return QString();
    const bool withDate = !sameDay();
    return QStringLiteral("Recordings: left %1, right %2").arg(timeText(*left, withDate), timeText(*right, withDate));
}

QString RecordingPair::mismatch() const
{
    if (!fromDifferentSessions())
        return QString();
    // Whole minutes, rounded down: 47 minutes 50 seconds reads as 47.
    const qint64 minutes = std::llabs(left->secsTo(*right)) / 60;
    const bool withDate = !sameDay();
    // Hours start at 120 minutes, so "1 hours" cannot appear; they are rounded down too, and 179
    // minutes reads as "2 hours".
    const QString apart =
        minutes < 120 ? QStringLiteral("%1 minutes").arg(minutes) : QStringLiteral("%1 hours").arg(minutes / 60);
    return QStringLiteral("the left and right recordings are %1 apart (%2 and %3)")
        .arg(apart, timeText(*left, withDate), timeText(*right, withDate));
}

QString RecordingPair::mixedNote(bool leftKept, bool rightKept, const QString &root, const QString &rate)
{
    // Equal flags mean both new files stayed or neither did, so nothing was mixed. With unequal
    // flags the session gap is not consulted, and the note appears even for times five minutes
    // apart.
    if (leftKept == rightKept)
        return QString();
    const RecordingPair pair = of(root, rate);
    if (!pair.isComplete())
        return QString();
    const bool withDate = !pair.sameDay();
    return QStringLiteral(". The left and right recordings are now from different sessions (left %1, right %2)")
        .arg(timeText(*pair.left, withDate), timeText(*pair.right, withDate));
}
