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
    // The folder the recorder lives in and the recorder itself under the tool
    // folder `toolFolder`, as tool-path text with backslashes.
    static QString folderIn(const QString &toolFolder);
    static QString pathIn(const QString &toolFolder, std::optional<InterfaceDriverType> driverType);
    // "rec_impDS.exe was not found in C:\Tools\Rec_imp.win32", the folder in
    // the system's separators.
    static QString notFound(const QString &program, const QString &recorderFolder);

    // The lines of a captured output file, split at "\r\n", "\r" or "\n";
    // none when the file cannot be opened.
    static std::optional<QStringList> readLines(const QString &fileName);

    // Console trace of the echoed recorder lines; failures go through Diagnostics.
    static void toStandardOutput(const QString &line);

    // What the recorder and the command interpreter say along the way, line
    // by line, in the words the window shows.
    //   "Recording  37%"                      -> 37
    static std::optional<int> progressOf(const QString &line);
    //   "Error: The sound stream failed ..."  -> "The sound stream failed ..."
    //   "Measurement failed: the sound stream dropped input" -> "the sound stream dropped input"
    static std::optional<QString> failureOf(const QString &line);
    //   "Clock drift: +20.8 ppm"              -> 20.8
    static std::optional<double> clockDriftOf(const QString &line);
    // The command interpreter's words for a program it cannot find.
    static bool isProgramNotFound(const QString &line);
    // A failure in plain words: a device that could not keep the rate is
    // said as such, with the recorder's own reason after it.
    static QString failureInPlainWords(const QString &failure, const QString &rate);
};
