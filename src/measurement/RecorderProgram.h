#pragma once

#include "settings/InterfaceDriverType.h"

#include <QString>
#include <QStringList>
#include <optional>

// What Quillet needs to know about the sweep recorder apart from its report
// grammar: which build to run and how to read the text files it leaves.
class RecorderProgram {
public:
    // "rec_impAsio.exe" for ASIO; anything else, none included, takes the
    // DirectSound build "rec_impDS.exe".
    static QString fileName(std::optional<InterfaceDriverType> driverType);

    // The lines of a captured output file, split at "\r\n", "\r" or "\n";
    // none when the file cannot be opened.
    static std::optional<QStringList> readLines(const QString &fileName);

    // Console trace of the echoed recorder lines; failures go through Diagnostics.
    static void toStandardOutput(const QString &line);
};
