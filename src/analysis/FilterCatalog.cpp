/*
 * Lists the finished filters of one rate by looking for their files on disk. Standard types are
 * probed one by one under their expected paths; custom ones come from a folder listing, checked
 * and sorted by number. Both groups end up in one list of names, empty if nothing is found.
 */
#include "FilterCatalog.h"

#include "settings/FilterType.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QStringList FilterCatalog::filtersOf(const QString &root, const QString &rate)
{
    QStringList names;
    for (const FilterType type : FilterTypes::all) {
        const QString name = FilterTypes::upperName(type);
        if (QFileInfo(ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(root, rate, name))).isFile())
            names << name;
    }

    const QDir folder(ToolFolder::fileSystemPath(root + ToolFolder::convolverFilters));
    const QString pattern = ToolFolder::stereoFilterName(rate, ToolFolder::customPrefix + QLatin1Char('*'));
    std::vector<std::pair<qulonglong, QString>> customs;
    for (const QString &file : folder.entryList({pattern}, QDir::Files)) {
        // Only names that the custom run itself could have written: digits
        // after the prefix, nothing more and no leading zero.
        for (qsizetype digits = 1; digits <= 9; ++digits) {
            // The star stands where the number begins, so this offset fits the file names too.
            const qsizetype at = pattern.indexOf(QLatin1Char('*'));
            const QString number = file.mid(at, digits);
            bool isNumber = false;
            const qulonglong n = number.toULongLong(&isNumber);
            // Converting back rejects "007"; rebuilding the whole name rejects a prefix of a
            // longer number, as "1" in "12".
            if (isNumber && QString::number(n) == number &&
                ToolFolder::stereoFilterName(rate, ToolFolder::customPrefix + number) == file) {
                customs.emplace_back(n, ToolFolder::customPrefix + number);
                break;
            }
        }
    }
    // Pairs compare by number first, so 2 precedes 10.
    std::sort(customs.begin(), customs.end());
    for (const auto &custom : customs)
        names << custom.second;
    return names;
}
