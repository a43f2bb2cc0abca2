#pragma once

#include "FrequencyAmplitudePoints.h"
#include "TargetNames.h"
#include "TargetSettings.h"

#include <QString>
#include <memory>
#include <optional>

// The six preset curves, each built afresh with its own point objects, and
// the writer of DRC's points file from the settings' current curve.
class Targets {
public:
    explicit Targets(const TargetSettings &settings);

    void createTargets();
    // This object's own copy of the preset; edits to it touch no other copy.
    std::shared_ptr<FrequencyAmplitudePoints> getTarget(TargetNames name) const;

    static int getFinalRate(int samplingRate);
    static int getSemiFinalRate(int samplingRate);

    // Writes "\drc-3.2.0\sample\QuilletCustomizedPoints.txt" in the tool folder
    // from the settings' curve as it stands now and returns the text written,
    // for a run's record of what it used. Otherwise none, with the reason in
    // `why` ("could not write QuilletCustomizedPoints.txt: the disk is full")
    // and the older points file as it was.
    std::optional<QString> writeTargetPointsFile(int samplingRate, QString *why = nullptr) const;

    // The points file's text for `points` at `samplingRate`, lines ended by `eol`.
    static QString pointsFileText(const FrequencyAmplitudePoints &points, int samplingRate, const QString &eol);

private:
    std::shared_ptr<FrequencyAmplitudePoints> flat;
    std::shared_ptr<FrequencyAmplitudePoints> bk;
    std::shared_ptr<FrequencyAmplitudePoints> bk2;
    std::shared_ptr<FrequencyAmplitudePoints> bk3;
    std::shared_ptr<FrequencyAmplitudePoints> deepTilt;
    std::shared_ptr<FrequencyAmplitudePoints> deepTilt2;
    const TargetSettings &settings;
};
