#pragma once

#include "settings/InterfaceDriverType.h"

#include <QString>
#include <QStringList>
#include <optional>

// Whether a chosen folder is a tool folder: DRC in the sample folder, SoX
// and the sweep recorder of the chosen driver where the runs look for them.
// Said when the folder is chosen, rather than at the first run that fails.
class ToolFolderCheck {
public:
    // The parts missing below `root` (a tool path text), as relative paths in
    // the system's separators.
    static QStringList missingParts(const QString &root, std::optional<InterfaceDriverType> driverType);
    // "/home/me/notes is not a tool folder: it lacks drc-3.2.0/sample/drc.exe
    // and sox-14.3.2/sox.exe; quillet-tool-folder FOLDER makes one there", or
    // empty when nothing is missing.
    static QString problem(const QString &root, std::optional<InterfaceDriverType> driverType);
};
