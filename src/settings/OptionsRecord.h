#pragma once

#include "InterfaceDriverType.h"
#include "SweepSettings.h"
#include "target/FrequencyAmplitudePoints.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The settings record as it is stored in "QuilletOptions.data": a JSON object
// tagged with its record type and version. Doubles are kept as their shortest
// round-trip text so every value comes back bit for bit.
class OptionsRecord {
public:
    enum class ReadResult { Record, ForeignRecord, Damaged };

    std::optional<QString> roomCorrectionRootPath;
    std::optional<InterfaceDriverType> driverType;
    bool useMicCompensationFile = false;
    std::optional<QString> micCompensationFilePath;
    std::optional<FrequencyAmplitudePoints> points;
    // Absent from files written before it existed, which read as false.
    bool leftSpeakerTimingReference = false;
    // Absent from older files too; see SweepSettings.
    SweepSettings sweep;

    QByteArray toBytes() const;
    // Fills this record from `bytes`; on anything but Record it is left as it was.
    ReadResult fromBytes(const QByteArray &bytes, QString *error);

    // No stored point lies above this; a record holding one is damaged.
    static constexpr double highestFrequency = 1.0e6;

    static QString doubleText(double value);
    static std::optional<double> parseDouble(const QString &text);
};
