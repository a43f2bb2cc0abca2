#pragma once

#include "ConfigurationFileEntry.h"
#include "EntryNames.h"
#include "settings/FilterType.h"
#include "settings/SamplingRate.h"

#include <optional>
#include <vector>

// A DRC parameter set of eighteen named text values: empty, or a template
// holding the values of one of DRC's standard types at one rate.
class ConfigurationEntries {
public:
    ConfigurationEntries();
    // The template of `type` at `rate`; erb has none, so all values stay absent.
    ConfigurationEntries(FilterType type, SamplingRate rate);

    void createEntries();
    // The value of the first entry named like `name`, letter case ignored.
    std::optional<QString> getValue(EntryNames name) const;
    void setValue(EntryNames name, const QString &value);

private:
    void applyTemplate(FilterType type, SamplingRate rate);

    std::vector<ConfigurationFileEntry> entries;
};
