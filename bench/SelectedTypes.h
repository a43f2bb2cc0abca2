#pragma once

#include "engine/StandardFilterRunListener.h"
#include "settings/FilterType.h"

#include <QString>
#include <mutex>
#include <set>

// A standard run's listener for the benchmarks: the types it is given are
// ticked (all of them when given none), and the last status is kept. The
// channels report from threads of their own, all at once.
class SelectedTypes : public StandardFilterRunListener {
public:
    explicit SelectedTypes(std::set<FilterType> types = {}) : types(std::move(types)) {}

    void setStatus(const QString &text) override;
    void enableDisableGenerateFiltersButton(bool) override {}
    bool checkSelectedFilterType(FilterType type) override;
    QString lastStatus() const;

private:
    const std::set<FilterType> types;
    mutable std::mutex mutex;
    QString last;
};
