#pragma once

#include <QString>
#include <QStringList>

// The finished filters of one rate in the tool folder's ConvolverFilters
// folder, by the name part of their file name: the standard types in run
// order (ERB, MINIMAL, SOFT, NORMAL, STRONG), then CUSTOM_<n> by number.
class FilterCatalog {
public:
    static QStringList filtersOf(const QString &root, const QString &rate);
};
