/*
 * Converts the settings to JSON bytes and back. toBytes() writes the members under fixed keys, and
 * fromBytes() checks the syntax, then the record tag, then the version, then each value, before it
 * replaces any member. Doubles travel as text through doubleText() and parseDouble(), which have
 * to stay inverses of each other. The sweep values are left to SweepSettings, which drops damaged
 * ones, whereas a damaged value handled here rejects the whole record.
 */
#include "OptionsRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

const QString recordTag = QStringLiteral("QuilletOptions");
// A record with any other version number is refused as damaged, so raising this needs reading code
// for files already written.
constexpr int recordVersion = 1;

QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// A missing key and an explicit null both mean no value and count as success; false is returned
// only for a value of another type, such as a number.
bool readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

// Without a format or precision, std::to_chars picks the shortest text that reads back to the same
// double, independent of locale: 0.1 gives "0.1" and 1000000 gives "1e+06". The longest such text
// has 24 characters, so the buffer has room.
QString OptionsRecord::doubleText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

// The whole text has to be a number: "12.5" parses, while "12.5 dB", "12,5", a leading space or an
// empty text gives none. std::from_chars does accept "inf" and "nan", so callers check for finite
// values themselves.
std::optional<double> OptionsRecord::parseDouble(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

// Absent optional values are written as null, which fromBytes() reads as none again.
QByteArray OptionsRecord::toBytes() const
{
    QJsonObject object;
    object.insert(QStringLiteral("record"), recordTag);
    object.insert(QStringLiteral("version"), recordVersion);
    object.insert(QStringLiteral("roomCorrectionRootPath"), optionalText(roomCorrectionRootPath));
    object.insert(QStringLiteral("driverType"),
                  driverType ? QJsonValue(InterfaceDriverTypes::name(*driverType)) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("useMicCompensationFile"), useMicCompensationFile);
    object.insert(QStringLiteral("micCompensationFilePath"), optionalText(micCompensationFilePath));
    object.insert(QStringLiteral("leftSpeakerTimingReference"), leftSpeakerTimingReference);
    sweep.insertInto(object);
    if (points) {
        QJsonObject set;
        QJsonArray list;
        // Each point becomes a pair of texts, frequency first, such as ["100", "-3.5"];
        // fromBytes() relies on that order.
        for (const auto &point : points->getPoints())
            list.append(QJsonArray{doubleText(point->getFrequency()), doubleText(point->getAmplitude())});
        set.insert(QStringLiteral("points"), list);
        set.insert(QStringLiteral("lowestAmplitude"), doubleText(points->getLowestAmplitude()));
        set.insert(QStringLiteral("highestAmplitude"), doubleText(points->getHighestAmplitude()));
        set.insert(QStringLiteral("lowestFrequency"), doubleText(points->getLowestFrequency()));
        set.insert(QStringLiteral("highestFrequency"), doubleText(points->getHighestFrequency()));
        set.insert(QStringLiteral("initialized"), points->isInitialized());
        object.insert(QStringLiteral("points"), set);
    } else {
        object.insert(QStringLiteral("points"), QJsonValue(QJsonValue::Null));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Returns at the first fault. `error` may be null and is set only for Damaged, so a caller needs
// its own wording for ForeignRecord.
OptionsRecord::ReadResult OptionsRecord::fromBytes(const QByteArray &bytes, QString *error)
{
    auto damaged = [error](const QString &why) {
        if (error)
            *error = why;
        return ReadResult::Damaged;
    };

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        // By line, as a user who edited the file by hand counts.
        return damaged(QStringLiteral("line %1: %2")
                           .arg(bytes.left(parseError.offset).count('\n') + 1)
                           .arg(parseError.errorString()));
    if (!document.isObject())
        return damaged(QStringLiteral("not a settings file: no record"));
    const QJsonObject object = document.object();
    // A missing tag or one that is not text fails this comparison too, so a plain "{}" counts as
    // foreign rather than damaged.
    if (object.value(QStringLiteral("record")).toString() != recordTag)
        return ReadResult::ForeignRecord;
    // The default of -1 makes a missing, fractional or non-numeric version fail the comparison.
    if (object.value(QStringLiteral("version")).toInt(-1) != recordVersion)
        return damaged(QStringLiteral("settings record of an unknown version"));

    // Everything is collected in a separate record and moved over at the very end, so a fault
    // found late leaves this one untouched.
    OptionsRecord read;
    if (!readOptionalText(object, QStringLiteral("roomCorrectionRootPath"), read.roomCorrectionRootPath) ||
        !readOptionalText(object, QStringLiteral("micCompensationFilePath"), read.micCompensationFilePath))
        return damaged(QStringLiteral("a path of the settings record is not text"));

    const QJsonValue use = object.value(QStringLiteral("useMicCompensationFile"));
    if (!use.isBool())
        return damaged(QStringLiteral("the calibration flag is missing"));
    read.useMicCompensationFile = use.toBool();

    const QJsonValue timing = object.value(QStringLiteral("leftSpeakerTimingReference"));
    // This flag may be missing, unlike the calibration flag above, but if present it has to be a
    // boolean.
    if (!timing.isUndefined() && !timing.isBool())
        return damaged(QStringLiteral("the timing reference flag is not true or false"));
    read.leftSpeakerTimingReference = timing.toBool(false);
    read.sweep = SweepSettings::readFrom(object);

    const QJsonValue driver = object.value(QStringLiteral("driverType"));
    if (driver.isString()) {
        read.driverType = InterfaceDriverTypes::fromName(driver.toString());
        if (!read.driverType)
            return damaged(QStringLiteral("unknown driver type %1").arg(driver.toString()));
    } else if (!driver.isNull() && !driver.isUndefined()) {
        return damaged(QStringLiteral("the driver type is not text"));
    }

    const QJsonValue pointsValue = object.value(QStringLiteral("points"));
    if (pointsValue.isObject()) {
        const QJsonObject set = pointsValue.toObject();
        FrequencyAmplitudePoints::PointList list;
        for (const QJsonValue &entry : set.value(QStringLiteral("points")).toArray()) {
            const QJsonArray pair = entry.toArray();
            const auto f = parseDouble(pair.at(0).toString());
            const auto a = parseDouble(pair.at(1).toString());
            // Reading the pair before checking its size does no harm: QJsonArray::at() gives an
            // undefined value past the end, which parses to none. The size check also rejects
            // pairs with extra entries.
            if (pair.size() != 2 || !f || !a)
                return damaged(QStringLiteral("a target point is damaged"));
            // The points file gives DRC whole hertz; a frequency beyond any
            // sound card's rate or a non-finite value could not become one.
            if (!std::isfinite(*f) || !std::isfinite(*a) || *f < 0 || *f > OptionsRecord::highestFrequency)
                return damaged(QStringLiteral("a target point lies outside 0 Hz to 1 MHz or is not a number"));
            list.push_back(std::make_shared<FrequencyAmplitudePoint>(*f, *a));
        }
        const auto la = parseDouble(set.value(QStringLiteral("lowestAmplitude")).toString());
        const auto ha = parseDouble(set.value(QStringLiteral("highestAmplitude")).toString());
        const auto lf = parseDouble(set.value(QStringLiteral("lowestFrequency")).toString());
        const auto hf = parseDouble(set.value(QStringLiteral("highestFrequency")).toString());
        const QJsonValue initialized = set.value(QStringLiteral("initialized"));
        // The bounds must be finite but are not compared with the points or with each other.
        if (!la || !ha || !lf || !hf || !initialized.isBool() || !std::isfinite(*la) || !std::isfinite(*ha) ||
            !std::isfinite(*lf) || !std::isfinite(*hf))
            return damaged(QStringLiteral("the target curve's bounds are damaged"));
        // The list keeps its stored order and the bounds are passed on as read, so the curve
        // returns as it was saved.
        read.points = FrequencyAmplitudePoints::restore(std::move(list), *la, *ha, *lf, *hf, initialized.toBool());
    } else if (!pointsValue.isNull() && !pointsValue.isUndefined()) {
        return damaged(QStringLiteral("the target curve is damaged"));
    }

    *this = std::move(read);
    return ReadResult::Record;
}
