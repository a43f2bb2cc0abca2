#pragma once

#include "MeasurementCheck.h"
#include "measurement/RecordingChecker.h"

#include <vector>

// The checks a new recording must pass before it may replace the previous
// one, and the figures shown for it.
class RecordingCheck : public RecordingChecker {
public:
    Outcome check(const SweepProgress::Run &run, const QString &newFile, int rate) const override;

    // The first check failed, in order, in plain words; empty when all pass.
    // `fileProblem` says why the new file could not be read, if it could not.
    static QString failedCheck(const SweepProgress::Run &run, const QString &fileProblem,
                               const std::vector<float> &samples, int rate,
                               const std::optional<MeasurementCheck::Figures> &figures);
};
