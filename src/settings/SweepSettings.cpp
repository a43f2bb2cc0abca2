/*
 * Stores the sweep settings as extra keys of the settings record and reads them back. Both
 * directions work on the JSON object that OptionsRecord owns, and values at their default are left
 * out. On reading, each of the three values is checked on its own, so a bad one falls back to its
 * default without affecting the others or failing the load.
 */
#include "SweepSettings.h"

#include "SamplingRate.h"
#include "tools/ToolFolder.h"

#include <QJsonValue>

namespace {

const QString choiceKey = QStringLiteral("recordSweepChoice");
const QString lastRateKey = QStringLiteral("lastRate");
const QString positionsKey = QStringLiteral("microphonePositions");

// Lets a rate through only as text that SamplingRates knows; the number 44100 without quotes is
// refused.
std::optional<QString> knownRate(const QJsonValue &value)
{
    if (!value.isString() || !SamplingRates::fromText(value.toString()))
        return std::nullopt;
    return value.toString();
}

std::optional<int> channel(const QJsonObject &object, const QString &key)
{
    // toInt(-1) gives -1 for a fractional number, so 2.5 fails the comparison with its own double;
    // -1 passes that and is caught by the range check. 0 to 1023 are accepted.
    const QJsonValue value = object.value(key);
    // A channel beyond any interface's count would be a damaged value.
    if (!value.isDouble() || value.toDouble() != value.toInt(-1) || value.toInt() < 0 || value.toInt() > 1023)
        return std::nullopt;
    return value.toInt();
}

} // namespace

void SweepSettings::insertInto(QJsonObject &record) const
{
    if (choice) {
        QJsonObject object;
        object.insert(QStringLiteral("playbackDevice"), choice->playbackDevice);
        object.insert(QStringLiteral("recordingDevice"), choice->recordingDevice);
        object.insert(QStringLiteral("leftChannel"), choice->leftChannel);
        object.insert(QStringLiteral("rightChannel"), choice->rightChannel);
        object.insert(QStringLiteral("inputChannel"), choice->inputChannel);
        object.insert(QStringLiteral("rate"), choice->rate);
        record.insert(choiceKey, object);
    }
    if (lastRate)
        record.insert(lastRateKey, *lastRate);
    // One position is what every earlier file means, so such a file stays as it was.
    if (microphonePositions != 1)
        record.insert(positionsKey, microphonePositions);
}

SweepSettings SweepSettings::readFrom(const QJsonObject &record)
{
    // Starts from the defaults, so whatever is refused below simply keeps its default.
    SweepSettings read;
    read.lastRate = knownRate(record.value(lastRateKey));
    const QJsonValue positions = record.value(positionsKey);
    if (positions.isDouble() && positions.toDouble() == positions.toInt(-1) && positions.toInt() >= 1 &&
        positions.toInt() <= ToolFolder::maxPositions)
        read.microphonePositions = positions.toInt();
    // A missing or mistyped entry becomes an empty object, whose lookups all fail below and leave
    // no choice.
    const QJsonObject object = record.value(choiceKey).toObject();
    const QJsonValue playback = object.value(QStringLiteral("playbackDevice"));
    const QJsonValue recording = object.value(QStringLiteral("recordingDevice"));
    const auto left = channel(object, QStringLiteral("leftChannel"));
    const auto right = channel(object, QStringLiteral("rightChannel"));
    const auto input = channel(object, QStringLiteral("inputChannel"));
    const auto rate = knownRate(object.value(QStringLiteral("rate")));
    // The choice is taken whole or not at all: one bad channel or unknown rate drops the devices
    // as well.
    if (playback.isString() && recording.isString() && left && right && input && rate)
        read.choice = Choice{playback.toString(), recording.toString(), *left, *right, *input, *rate};
    return read;
}
