#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The microphone positions of one rate as the sample folder holds them, and
// their combination into the pair the filter runs take. A combination leaves
// a record beside the pair naming the positions it came from and the pair's
// content, so whether the pair in place is still that combination can be
// told later, whoever has written over it since.
class PositionCombination {
public:
    struct Position {
        int number = 0;
        std::optional<QDateTime> left;
        std::optional<QDateTime> right;
        // Of the run that wrote the newest positions (see present()).
        bool latestSession = false;
        bool isComplete() const { return left && right; }
        // When its later recording was made; invalid while one is missing.
        QDateTime recorded() const;
    };

    // The positions of `rate` below the tool folder `root` that have at least
    // one file, by number. A recording run measures its positions from 1
    // upwards, each within minutes of the one before, so its session is the
    // newest complete position and, counting down from it, every complete
    // one made before the one above it by no more than the gap of one
    // sitting (RecordingPair::sessionGapSeconds). Files left over from an
    // earlier run with more positions, or from an hour before, fall outside.
    static QList<Position> present(const QString &root, const QString &rate);
    static QList<int> latestSession(const QList<Position> &positions);
    // The rates with at least one position file, in their usual order.
    static QStringList ratesWithPositions(const QString &root);

    // Reads the pairs of `positions`, combines them and puts the result in
    // place of the pair of `rate`, the earlier pair kept aside until both new
    // files are whole. Nothing on success; otherwise the cause in plain words,
    // naming the file, with the earlier pair back in place.
    static std::optional<QString> write(const QString &root, const QString &rate, const QList<int> &positions);

    // Notes that the pair of `rate` in place, as it is now, was combined from
    // `positions`; false when the pair or the note could not be read or written.
    static bool recordInUse(const QString &root, const QString &rate, const QList<int> &positions);
    // The positions the pair of `rate` in place was combined from; none when
    // it is a plain recording (or was replaced after the combination).
    static std::optional<QList<int>> inUse(const QString &root, const QString &rate);

    // "CombinedPositions44100.txt", beside the pair in the sample folder.
    static QString recordFileName(const QString &rate);
    // "positions 1, 2 and 3", "position 4"
    static QString positionsText(const QList<int> &positions);
};
