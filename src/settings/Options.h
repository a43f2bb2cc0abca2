#pragma once

#include "InterfaceDriverType.h"
#include "SweepSettings.h"
#include "target/FrequencyAmplitudePoints.h"
#include "target/TargetSettings.h"

#include <QString>

class OptionsRecord;
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The program's one settings object. The GUI thread changes it while filter
// runs read it on their worker threads, so every access goes through one lock
// and getters hand out copies. The target curve is the exception: it is one
// object shared with the graph editor, so editing it goes through editPoints()
// and worker threads take copyPoints().
class Options : public TargetSettings {
public:
    static inline const QString settingsFileName = QStringLiteral("QuilletOptions.data");
    // A settings record is a few kilobytes; anything far larger is no record of
    // ours, and reading it whole would stall the start for minutes.
    static constexpr qint64 maxSettingsFileSize = 4 * 1024 * 1024;

    Options() = default;
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;

    // Loads "QuilletOptions.data" from the working directory; never fails outward.
    void initOptions();
    // Replaces "QuilletOptions.data" in the working directory atomically.
    void saveOptions();
    // What the start has to tell the user about the settings file (a damaged
    // file set aside), once; none when it loaded or was missing.
    std::optional<QString> takeLoadNotice();

    std::optional<QString> getRoomCorrectionRoot() const;
    std::optional<QString> getRoomCorrectionRootPath() const override;
    // Stores the folder and its path text in normalised form, never made absolute.
    void setRoomCorrectionRoot(const QString &path);

    std::optional<InterfaceDriverType> getDriverType() const;
    void setDriverType(std::optional<InterfaceDriverType> type);

    bool isUseMicCompensationFile() const;
    void setUseMicCompensationFile(bool use);

    std::optional<QString> getMicCompensationFile() const;
    std::optional<QString> getMicCompensationFilePath() const;
    void setMicCompensationFile(const QString &path);

    // Whether both sweeps time themselves by a chirp on the left speaker.
    bool isUseLeftSpeakerAsTimingReference() const;
    void setUseLeftSpeakerAsTimingReference(bool use);

    // The Record Sweep tab's last devices, channels and rate, and the rate
    // of the last recording or run.
    SweepSettings getSweepSettings() const;
    void setSweepChoice(const SweepSettings::Choice &choice);
    void setLastRate(const QString &rate);
    // 1 to ToolFolder::maxPositions; a value outside is brought inside.
    void setMicrophonePositions(int count);

    // The shared live curve, for the GUI thread.
    std::shared_ptr<FrequencyAmplitudePoints> getPoints() const;
    void setPoints(std::shared_ptr<FrequencyAmplitudePoints> points);
    // Changes the live curve under the settings lock.
    void editPoints(const std::function<void(FrequencyAmplitudePoints &)> &edit);
    // A consistent deep copy of the curve as it stands now, or none.
    std::optional<FrequencyAmplitudePoints> copyPoints() const override;

    // The normalised text of a path as the settings keep it: separators made
    // native, repeated and trailing separators dropped, nothing made absolute.
    static QString normalisedPath(const QString &path);

private:
    void applyRecord(OptionsRecord &&record);
    void setDamagedFileAside(const QString &why);

    mutable std::mutex mutex;
    std::optional<QString> roomCorrectionRoot;
    std::optional<QString> roomCorrectionRootPath;
    std::optional<InterfaceDriverType> driverType;
    bool useMicCompensationFile = false;
    std::optional<QString> micCompensationFile;
    std::optional<QString> micCompensationFilePath;
    std::shared_ptr<FrequencyAmplitudePoints> points;
    bool useLeftSpeakerAsTimingReference = false;
    SweepSettings sweep;
    std::optional<QString> loadNotice;
    // A file that could not be read nor set aside is never written over.
    bool keepUnreadableFile = false;
};
