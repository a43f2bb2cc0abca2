#pragma once

#include "FilterProcessor.h"
#include "settings/FilterType.h"

#include <QString>
#include <optional>

class Options;
class StandardFilterRunListener;

// The standard filter run for one sampling rate: DRC once per channel for
// every type ticked when the run starts, all at once as far as cores and
// memory allow, then SoX merges each pair into a stereo filter. It works on
// a thread of its own and talks back only through the listener.
class DrcProcessor : public FilterProcessor {
public:
    DrcProcessor(Options &options, StandardFilterRunListener &parentWindow, const QString &samplingRate);

    // Waits for the run's thread to end.
    ~DrcProcessor() override;

    // The pair of one filter type: its names and DRC's base file.
    PairPlan plan(FilterType type) const;
    static std::optional<QString> parseResultsFileForImpulseCenter(const QString &outputName);

protected:
    // Read once: the types run side by side, so a box ticked later could
    // only join a run already half done.
    std::vector<PairPlan> plansAtStart() override;
    // A record beside every filter the run made.
    void pairsEnded(const FilterRun::Folders &folders, const std::vector<PairPlan> &plans,
                    const std::vector<bool> &made, const QString &pointsText) override;

private:
    StandardFilterRunListener &parentWindow;
};
