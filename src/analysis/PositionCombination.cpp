/*
 * Lists the microphone positions recorded for a rate, combines chosen ones into a left and right
 * pair, and remembers which ones that pair came from. write() reads both speakers' recordings,
 * hands them to PositionCombiner, claims the tool folder, swaps the pair in and then calls
 * recordInUse(). The record ties the position numbers to hashes of the two files on disk, and
 * inUse() accepts it only while both still match. Nothing is held in memory between calls, so the
 * record has to be written after the pair it describes.
 */
#include "PositionCombination.h"

#include "PositionCombiner.h"
#include "SampleFiles.h"
#include "measurement/PreviousRecordings.h"
#include "measurement/RecordingPair.h"
#include "settings/SamplingRate.h"
#include "tools/CheckedRead.h"
#include "tools/CheckedWrite.h"
#include "tools/ToolFolder.h"
#include "tools/ToolFolderLock.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// The record is a few lines; anything larger is no record of ours.
constexpr qint64 largestRecord = 4096;

QString sampleFolderPath(const QString &root)
{
    return ToolFolder::fileSystemPath(root + ToolFolder::drcSampleFolder);
}

QString recordPath(const QString &root, const QString &rate)
{
    return sampleFolderPath(root) + QLatin1Char('/') + PositionCombination::recordFileName(rate);
}

QByteArray rawFloats(const std::vector<float> &samples)
{
    // The recordings are little-endian 32-bit floats, as every machine
    // Quillet runs on holds them.
    static_assert(std::endian::native == std::endian::little);
    // The bytes need no initial value because the copy fills them all: 3 samples make 12 bytes,
    // and 12 are copied.
    QByteArray bytes(static_cast<qsizetype>(samples.size() * sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), samples.data(), static_cast<std::size_t>(bytes.size()));
    return bytes;
}

// Hex makes the 32-byte hash 64 plain characters, which fit on one line of the text record.
QByteArray fingerprint(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// None when the file cannot be read whole within 256 MiB; recordInUse() then writes no record and
// inUse() accepts none.
std::optional<QByteArray> fileFingerprint(const QString &path)
{
    // A recording at 96000 is a few megabytes; a file far larger is not the pair written.
    const CheckedRead::Result read = CheckedRead::whole(path, qint64{1} << 28);
    if (!read.ok())
        return std::nullopt;
    return fingerprint(read.bytes);
}

// Reads one speaker's recordings of `positions`; the fault, naming the file, otherwise.
std::optional<QString> readPositions(const QString &root, const QString &rate, ToolFolder::Speaker speaker,
                                     const QList<int> &positions, std::vector<std::vector<float>> &out)
{
    // Both speakers are read from the same list in the same order, so entry k on either side
    // belongs to positions[k]. The first fault ends the reading, with the recordings before it
    // still in `out`.
    for (const int position : positions) {
        const QString path = ToolFolder::fileSystemPath(ToolFolder::positionFile(root, speaker, rate, position));
        const SampleFiles::Mono read = SampleFiles::readImpulse(path, rate.toInt());
        if (!read.ok())
            return ToolFolder::positionFileName(speaker, rate, position) + QStringLiteral(": ") + read.fault;
        out.emplace_back(read.samples.begin(), read.samples.end());
    }
    return std::nullopt;
}

std::optional<QString> putPairInPlace(const QString &root, const QString &rate, const CombinedPair &pair)
{
    PreviousRecordings previous(root, rate);
    QString problem;
    if (!previous.keepAside(problem))
        return problem;
    // The old pair is already aside here, and it is discarded only after both writes have
    // succeeded.
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
        const auto &samples = speaker == ToolFolder::Speaker::left ? pair.left : pair.right;
        if (const auto cause = CheckedWrite::replace(previous.recordingPath(speaker), rawFloats(samples))) {
            // Both speakers go back, not just the one that failed: when the second write fails,
            // the first file is already new, and the two would no longer belong together.
            for (const ToolFolder::Speaker back : ToolFolder::speakers)
                previous.restore(back);
            return ToolFolder::impulseFileName(speaker, rate) + QStringLiteral(": ") + *cause;
        }
    }
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers)
        previous.discard(speaker);
    return std::nullopt;
}

} // namespace

QDateTime PositionCombination::Position::recorded() const
{
    if (!isComplete())
        return {};
    return std::max(*left, *right);
}

QString PositionCombination::recordFileName(const QString &rate)
{
    return QStringLiteral("CombinedPositions") + rate + QStringLiteral(".txt");
}

// Needs at least one number, since takeLast() must not be called on an empty list. For 1, 2 and 3
// it takes off the 3, joins the rest as "1, 2" and puts the 3 after "and".
QString PositionCombination::positionsText(const QList<int> &positions)
{
    QStringList numbers;
    for (const int position : positions)
        numbers << QString::number(position);
    if (numbers.size() == 1)
        return QStringLiteral("position ") + numbers.first();
    const QString last = numbers.takeLast();
    return QStringLiteral("positions ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QList<PositionCombination::Position> PositionCombination::present(const QString &root, const QString &rate)
{
    QList<Position> positions;
    for (const ToolFolder::PositionFiles &files : ToolFolder::positionFiles(root, rate)) {
        Position position;
        position.number = files.position;
        // A missing side leaves its optional empty, so the position is still listed but does not
        // count as complete.
        if (!files.left.isEmpty())
            position.left = files.leftRecorded;
        if (!files.right.isEmpty())
            position.right = files.rightRecorded;
        positions.append(position);
    }
    // Whether one position belongs depends on the others, so the flags are set once the list is
    // full.
    const QList<int> latest = latestSession(positions);
    for (Position &position : positions)
        position.latestSession = latest.contains(position.number);
    return positions;
}

QStringList PositionCombination::ratesWithPositions(const QString &root)
{
    QStringList rates;
    for (const SamplingRate rate : SamplingRates::all) {
        if (!ToolFolder::positionFiles(root, SamplingRates::text(rate)).isEmpty())
            rates << SamplingRates::text(rate);
    }
    return rates;
}

QList<int> PositionCombination::latestSession(const QList<Position> &positions)
{
    const Position *newest = nullptr;
    for (const Position &position : positions) {
        // With >= the later entry wins a tie, so in a list sorted by number equal times start the
        // count at the higher number, and the lower one can still join below it.
        if (position.isComplete() && (!newest || position.recorded() >= newest->recorded()))
            newest = &position;
    }
    if (!newest)
        return {};
    QList<int> session{newest->number};
    // The earlier of the two recordings is the limit: the next position down must have both of its
    // recordings made by then.
    QDateTime above = std::min(*newest->left, *newest->right);
    for (int number = newest->number - 1; number >= 1; --number) {
        const auto below = std::find_if(positions.begin(), positions.end(),
                                        [number](const Position &position) { return position.number == number; });
        // Say position 3 was recorded at 10:05 and 10:06, and position 2 at 10:02 and 10:03. 10:03
        // is not after 10:05 and the gap is 120 s, so 2 joins if the allowed gap is at least that,
        // and `above` moves to 10:02. A missing or incomplete number ends the count, whatever lies
        // below it.
        if (below == positions.end() || !below->isComplete() || below->recorded() > above ||
            below->recorded().secsTo(above) > RecordingPair::sessionGapSeconds)
            break;
        // Counting down while prepending leaves the numbers ascending.
        session.prepend(number);
        above = std::min(*below->left, *below->right);
    }
    return session;
}

std::optional<QString> PositionCombination::write(const QString &root, const QString &rate, const QList<int> &positions)
{
    if (positions.isEmpty())
        return QStringLiteral("no position is chosen");
    // The combiner lines the others up with the first entry, so the order of `positions` matters:
    // with 2 and 4 chosen, position 2 is the reference.
    std::vector<std::vector<float>> left;
    std::vector<std::vector<float>> right;
    if (auto fault = readPositions(root, rate, ToolFolder::Speaker::left, positions, left))
        return fault;
    if (auto fault = readPositions(root, rate, ToolFolder::Speaker::right, positions, right))
        return fault;
    QString error;
    const auto pair = PositionCombiner::combine(left, right, rate.toInt(), &error);
    if (!pair)
        return QStringLiteral("the positions could not be combined: ") + error;
    // A filter run of another Quillet reads the pair this replaces.
    ToolFolderLock claim(root, ToolFolderLock::Kind::work);
    // Claiming after the reading and combining keeps that long work outside the claim; `claim`
    // stays in scope until the pair and its record are written.
    if (claim.tryTake() == ToolFolderLock::Outcome::heldElsewhere)
        return QStringLiteral("a filter run is working in this tool folder; combine once it has finished");
    if (auto fault = putPairInPlace(root, rate, *pair))
        return fault;
    // Without its record the pair is still the combination; only the
    // custom tab's note about it would be missing, so this is no failure.
    recordInUse(root, rate, positions);
    return std::nullopt;
}

// Writes three lines: the numbers, as in "positions 1 2 3", then "left " and "right " with their
// hashes. inUse() expects left on the second line, so ToolFolder::speakers must name left first,
// and a change of format has to be made in both methods.
bool PositionCombination::recordInUse(const QString &root, const QString &rate, const QList<int> &positions)
{
    QStringList record{QStringLiteral("positions")};
    for (const int position : positions)
        record.last() += QLatin1Char(' ') + QString::number(position);
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
        // Hashes the file on disk, not samples in memory, because inUse() will compare against the
        // file's bytes.
        const auto now = fileFingerprint(ToolFolder::fileSystemPath(ToolFolder::impulseFile(root, speaker, rate)));
        if (!now)
            return false;
        record << (speaker == ToolFolder::Speaker::left ? QStringLiteral("left ") : QStringLiteral("right ")) +
                      QString::fromLatin1(*now);
    }
    // replace() returns a cause on failure, so an empty result means success.
    return !CheckedWrite::replace(recordPath(root, rate),
                                  (record.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

std::optional<QList<int>> PositionCombination::inUse(const QString &root, const QString &rate)
{
    const CheckedRead::Result read = CheckedRead::whole(recordPath(root, rate), largestRecord);
    if (!read.ok())
        return std::nullopt;
    // Skipping empty parts drops the piece after the final newline, which leaves exactly three
    // lines.
    const QStringList lines = QString::fromUtf8(read.bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != 3 || !lines.at(0).startsWith(QLatin1String("positions ")))
        return std::nullopt;
    QList<int> positions;
    // "positions " is 10 characters long. A single unreadable or out-of-range number rejects the
    // whole record, so no partial list is returned.
    for (const QString &number : lines.at(0).mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int position = number.toInt(&ok);
        if (!ok || position < 1 || position > ToolFolder::maxPositions)
            return std::nullopt;
        positions << position;
    }
    const QString names[] = {QStringLiteral("left "), QStringLiteral("right ")};
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
        const QString &line = lines.at(speaker == ToolFolder::Speaker::left ? 1 : 2);
        const QString &name = names[speaker == ToolFolder::Speaker::left ? 0 : 1];
        const auto now = fileFingerprint(ToolFolder::fileSystemPath(ToolFolder::impulseFile(root, speaker, rate)));
        // One changed file is enough: if only the left recording was replaced, its hash no longer
        // fits and the record is refused, although the right one still matches.
        if (!line.startsWith(name) || !now || line.mid(name.size()).toLatin1() != *now)
            return std::nullopt;
    }
    // A first line with nothing but spaces after "positions" passes the checks above and is caught
    // here.
    if (positions.isEmpty())
        return std::nullopt;
    return positions;
}
