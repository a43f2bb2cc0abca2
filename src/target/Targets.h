#pragma once

#include "FrequencyAmplitudePoints.h"
#include "TargetNames.h"

#include <QString>
#include <memory>

class Options;

// The six preset curves, each built afresh with its own point objects, and
// the writer of DRC's points file from the settings' current curve.
class Targets {
public:
    explicit Targets(Options &options);

    void createTargets();
    // This object's own copy of the preset; edits to it touch no other copy.
    std::shared_ptr<FrequencyAmplitudePoints> getTarget(TargetNames name) const;

    static int getFinalRate(int samplingRate);
    static int getSemiFinalRate(int samplingRate);

    // Writes "\drc-3.2.0\sample\QuilletCustomizedPoints.txt" in the tool folder
    // from the settings' curve as it stands now. Failures leave two
    // diagnostic lines on standard output and do not reach the caller.
    // Returns the text meant for the file, for a run's record of what it used.
    QString writeTargetPointsFile(int samplingRate) const;

    // The points file's text for `points` at `samplingRate`, lines ended by `eol`.
    static QString pointsFileText(const FrequencyAmplitudePoints &points, int samplingRate, const QString &eol);

private:
    std::shared_ptr<FrequencyAmplitudePoints> flat;
    std::shared_ptr<FrequencyAmplitudePoints> bk;
    std::shared_ptr<FrequencyAmplitudePoints> bk2;
    std::shared_ptr<FrequencyAmplitudePoints> bk3;
    std::shared_ptr<FrequencyAmplitudePoints> deepTilt;
    std::shared_ptr<FrequencyAmplitudePoints> deepTilt2;
    Options &options;
};
