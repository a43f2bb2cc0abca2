/*
 * Loads, holds and saves the settings, guarding them with one mutex. Data comes in through
 * initOptions(), which has OptionsRecord parse the file and passes a good record to applyRecord();
 * it goes out through saveOptions(), which fills a fresh record under the lock and writes it after
 * the lock is released. A file that cannot be used goes to setDamagedFileAside(), whose outcome
 * decides whether saveOptions() may write at all, so loading has to come before the first save.
 * The mutex is not recursive: a method holding it must not call another that locks.
 */
#include "Options.h"

#include "tools/CheckedRead.h"
#include "tools/CheckedWrite.h"
#include "tools/Diagnostics.h"
#include "tools/ToolFolder.h"

#include "OptionsRecord.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

// Copies the text character by character and skips a separator that follows another, then strips
// trailing ones. "/opt//drc/" becomes "/opt/drc"; on Windows "C:/drc//" becomes "C:\drc". An empty
// path stays empty.
QString Options::normalisedPath(const QString &path)
{
#ifdef Q_OS_WIN
    const QChar separator = QLatin1Char('\\');
    QString text = path;
    text.replace(QLatin1Char('/'), separator);
    // A UNC path keeps its leading pair of separators.
    const bool unc = text.startsWith(QLatin1String("\\\\"));
#else
    const QChar separator = QLatin1Char('/');
    QString text = path;
    const bool unc = false;
#endif
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The exception for index 1 lets the second separator of a UNC prefix through; a third one
        // in a row is still dropped.
        if (c == separator && !out.isEmpty() && out.back() == separator && !(unc && i == 1))
            continue;
        out.append(c);
    }
    // Stopping at one character keeps the root "/" from turning into an empty path.
    while (out.size() > 1 && out.back() == separator) {
#ifdef Q_OS_WIN
        if (out.size() == 3 && out.at(1) == QLatin1Char(':'))
            break; // "C:\" stays a drive root
#endif
        out.chop(1);
    }
    return out;
}

// Tells three cases apart: a missing file is normal and leaves defaults, a valid record is
// applied, and everything else is set aside before defaults are used. Call it without the lock,
// since the helpers take it themselves.
void Options::initOptions()
{
    const CheckedRead::Result read = CheckedRead::whole(settingsFileName, maxSettingsFileSize);
    if (read.problem == CheckedRead::Problem::missing) {
        Diagnostics::report(QStringLiteral("Could not read the settings file %1: %2").arg(settingsFileName, read.fault),
                            QStringLiteral("Starting with default settings."));
        std::lock_guard lock(mutex);
        roomCorrectionRoot.reset();
        roomCorrectionRootPath.reset();
        return;
    }
    OptionsRecord record;
    QString error = read.fault;
    // Starting from Damaged means a file that exists but could not be read skips parsing and is
    // still set aside, with the read fault as the reason.
    auto result = OptionsRecord::ReadResult::Damaged;
    if (read.ok())
        result = record.fromBytes(read.bytes, &error);
    if (result == OptionsRecord::ReadResult::Record) {
        applyRecord(std::move(record));
        return;
    }
    // A hand edit gone wrong or another program's file still holds what the
    // user set up; the save at close must not write defaults over it.
    setDamagedFileAside(result == OptionsRecord::ReadResult::ForeignRecord
                            ? QStringLiteral("it is no Quillet settings record")
                            : error);
    // fromBytes() gives no error text for a foreign record, and the load notice already carries
    // the reason.
    if (result == OptionsRecord::ReadResult::ForeignRecord)
        return;
    Diagnostics::report(QStringLiteral("Could not read the settings file %1: %2").arg(settingsFileName, error),
                        QStringLiteral("Starting with default settings."));
    std::lock_guard lock(mutex);
    roomCorrectionRoot.reset();
    roomCorrectionRootPath.reset();
}

// Renames the unusable file to the first free name, "QuilletOptions.data.damaged", then
// "QuilletOptions.data.damaged.2" and so on, so earlier kept files survive. Either way it leaves a
// notice for takeLoadNotice().
void Options::setDamagedFileAside(const QString &why)
{
    QString keptName = settingsFileName + QStringLiteral(".damaged");
    // exists() follows links and is false for a dangling one, so the link itself is checked too.
    for (int number = 2; QFileInfo(keptName).exists() || QFileInfo(keptName).isSymLink(); ++number)
        keptName = settingsFileName + QStringLiteral(".damaged.%1").arg(number);
    const QString opening = QStringLiteral("The settings file could not be read (%1); ").arg(why);
    std::lock_guard lock(mutex);
    if (QFile::rename(settingsFileName, keptName)) {
        loadNotice = opening + QStringLiteral("it is kept as %1; defaults are in use").arg(keptName);
    } else {
        // The file still sits under the settings name, so this flag makes saveOptions() give up
        // before it would replace it.
        keepUnreadableFile = true;
        loadNotice = opening + QStringLiteral("it could not be set aside, so it stays as it is and the settings of "
                                              "this session will not be saved; defaults are in use");
    }
}

std::optional<QString> Options::takeLoadNotice()
{
    std::lock_guard lock(mutex);
    // Reading and clearing happen in one step under the lock, so a notice is handed out once.
    return std::exchange(loadNotice, std::nullopt);
}

// Takes over a whole record under a single lock, so another thread sees either the old settings or
// the new ones, not a mixture. The record's curve is moved into a new shared object; holders of an
// earlier getPoints() result keep the old one.
void Options::applyRecord(OptionsRecord &&record)
{
    std::lock_guard lock(mutex);
    // An empty path once stood for a working directory that could not be read;
    // from the file-system root every tool path would point somewhere else.
    if (record.roomCorrectionRootPath && !record.roomCorrectionRootPath->isEmpty()) {
        roomCorrectionRoot = normalisedPath(*record.roomCorrectionRootPath);
        roomCorrectionRootPath = roomCorrectionRoot;
    } else {
        roomCorrectionRoot.reset();
        roomCorrectionRootPath.reset();
    }
    useMicCompensationFile = record.useMicCompensationFile;
    if (record.micCompensationFilePath) {
        micCompensationFile = normalisedPath(*record.micCompensationFilePath);
        micCompensationFilePath = micCompensationFile;
    } else {
        micCompensationFile.reset();
        micCompensationFilePath.reset();
    }
    driverType = record.driverType;
    useLeftSpeakerAsTimingReference = record.leftSpeakerTimingReference;
    sweep = record.sweep;
    if (record.points)
        points = std::make_shared<FrequencyAmplitudePoints>(std::move(*record.points));
    else
        points.reset();
}

// Takes a snapshot under the lock and does the slow file work outside it, so readers on other
// threads do not wait for the disk.
void Options::saveOptions()
{
    OptionsRecord record;
    {
        std::lock_guard lock(mutex);
        roomCorrectionRootPath = roomCorrectionRoot;
        record.roomCorrectionRootPath = roomCorrectionRootPath;
        record.driverType = driverType;
        record.useMicCompensationFile = useMicCompensationFile;
        record.micCompensationFilePath = micCompensationFilePath;
        record.leftSpeakerTimingReference = useLeftSpeakerAsTimingReference;
        record.sweep = sweep;
        // The live points are shared objects that may be edited once the lock is gone, so the
        // record needs its own copies.
        if (points)
            record.points = points->deepCopy();
    }
    if (!record.roomCorrectionRootPath)
        Diagnostics::report(QStringLiteral("The settings hold no tool folder."),
                            QStringLiteral("Saving the settings without one."));

    if (keepUnreadableFile) {
        Diagnostics::report(QStringLiteral("The settings were not saved: %1 could not be read and is kept as it is.")
                                .arg(settingsFileName),
                            QStringLiteral("Move it away to save settings again."));
        return;
    }
    // Written beside the old file and renamed over it, so a failed or
    // interrupted save leaves the previous settings intact.
    if (const auto error = CheckedWrite::replace(settingsFileName, record.toBytes()))
        Diagnostics::report(QStringLiteral("Could not write the settings file %1: %2").arg(settingsFileName, *error),
                            QStringLiteral("The settings were not saved; the previous file is unchanged."));
}

std::optional<QString> Options::getRoomCorrectionRoot() const
{
    std::lock_guard lock(mutex);
    return roomCorrectionRoot;
}

std::optional<QString> Options::getRoomCorrectionRootPath() const
{
    std::lock_guard lock(mutex);
    return roomCorrectionRootPath;
}

// Sets the folder and its path text together, so both getters agree.
void Options::setRoomCorrectionRoot(const QString &path)
{
    std::lock_guard lock(mutex);
    roomCorrectionRoot = normalisedPath(path);
    roomCorrectionRootPath = roomCorrectionRoot;
}

std::optional<InterfaceDriverType> Options::getDriverType() const
{
    std::lock_guard lock(mutex);
    return driverType;
}

void Options::setDriverType(std::optional<InterfaceDriverType> type)
{
    std::lock_guard lock(mutex);
    driverType = type;
}

bool Options::isUseMicCompensationFile() const
{
    std::lock_guard lock(mutex);
    return useMicCompensationFile;
}

void Options::setUseMicCompensationFile(bool use)
{
    std::lock_guard lock(mutex);
    useMicCompensationFile = use;
}

SweepSettings Options::getSweepSettings() const
{
    std::lock_guard lock(mutex);
    return sweep;
}

void Options::setSweepChoice(const SweepSettings::Choice &choice)
{
    std::lock_guard lock(mutex);
    sweep.choice = choice;
}

// Any text is accepted here, but only a rate known to SamplingRates survives a reload: "96000"
// comes back, "192000" reads as none.
void Options::setLastRate(const QString &rate)
{
    std::lock_guard lock(mutex);
    sweep.lastRate = rate;
}

// A count of 0 becomes 1. SweepSettings::readFrom() differs: it ignores a stored count outside the
// range and keeps 1.
void Options::setMicrophonePositions(int count)
{
    std::lock_guard lock(mutex);
    sweep.microphonePositions = std::clamp(count, 1, ToolFolder::maxPositions);
}

bool Options::isUseLeftSpeakerAsTimingReference() const
{
    std::lock_guard lock(mutex);
    return useLeftSpeakerAsTimingReference;
}

void Options::setUseLeftSpeakerAsTimingReference(bool use)
{
    std::lock_guard lock(mutex);
    useLeftSpeakerAsTimingReference = use;
}

std::optional<QString> Options::getMicCompensationFile() const
{
    std::lock_guard lock(mutex);
    return micCompensationFile;
}

std::optional<QString> Options::getMicCompensationFilePath() const
{
    std::lock_guard lock(mutex);
    return micCompensationFilePath;
}

void Options::setMicCompensationFile(const QString &path)
{
    std::lock_guard lock(mutex);
    micCompensationFile = normalisedPath(path);
    micCompensationFilePath = micCompensationFile;
}

// The lock covers only the copying of the pointer, not later use of the curve it points to; it may
// be null when no curve is set.
std::shared_ptr<FrequencyAmplitudePoints> Options::getPoints() const
{
    std::lock_guard lock(mutex);
    return points;
}

// Keeps the caller's own object rather than a copy, so later changes through that pointer reach
// the settings. Null removes the curve.
void Options::setPoints(std::shared_ptr<FrequencyAmplitudePoints> newPoints)
{
    std::lock_guard lock(mutex);
    points = std::move(newPoints);
}

// The callback runs while the lock is held, so it must not call any Options method that locks, or
// it would deadlock. Without a curve it is not called.
void Options::editPoints(const std::function<void(FrequencyAmplitudePoints &)> &edit)
{
    std::lock_guard lock(mutex);
    if (points)
        edit(*points);
}

std::optional<FrequencyAmplitudePoints> Options::copyPoints() const
{
    std::lock_guard lock(mutex);
    if (!points)
        return std::nullopt;
    // Copying under the lock keeps editPoints() from changing the curve halfway through.
    return points->deepCopy();
}
