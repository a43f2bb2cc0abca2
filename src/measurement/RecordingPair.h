#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The two recordings of one rate as a pair: when each was made, and whether
// they come from the same session. A refused recording brings the older one
// back, so a left and a right can be an hour apart while the room, the
// microphone or the gain has moved in between.
class RecordingPair {
public:
    // Further apart than this, the two were not recorded in one go.
    static constexpr qint64 sessionGapSeconds = 10 * 60;

    // The recordings of `rate` in the tool folder `root` (a tool path text).
    static RecordingPair of(const QString &root, const QString &rate);
    static RecordingPair fromTimes(std::optional<QDateTime> left, std::optional<QDateTime> right);

    bool isComplete() const { return left && right; }
    std::optional<QDateTime> leftTime() const { return left; }
    std::optional<QDateTime> rightTime() const { return right; }
    // Whether both exist and lie more than sessionGapSeconds apart.
    bool fromDifferentSessions() const;
    // "Recordings: left 10:37, right 10:32", the dates added when they are
    // not of one day; empty while one is missing.
    QString timesText() const;
    // "the left and right recordings are 47 minutes apart (10:37 and 09:50)",
    // or empty when they are one session's.
    QString mismatch() const;
    // After a recording of which one speaker was kept and the other's older
    // recording came back: ". The left and right recordings are now from
    // different sessions (left 10:37, right 10:32)"; otherwise empty.
    static QString mixedNote(bool leftKept, bool rightKept, const QString &root, const QString &rate);
    // A recording's time as the window shows it.
    static QString timeText(const QDateTime &time, bool withDate);

private:
    bool sameDay() const;

    std::optional<QDateTime> left;
    std::optional<QDateTime> right;
};
