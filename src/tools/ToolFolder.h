#pragma once

#include <QString>

// The tool folder's layout. A path into the tool folder is always the folder's
// path text followed directly by one of these literals, which begin with a
// backslash as they do on Windows; fileSystemPath() turns such a text into a
// path this machine's file system takes.
class ToolFolder {
public:
    static inline const QString drcSampleFolder = QStringLiteral("\\drc-3.2.0\\sample");
    static inline const QString convolverFilters = QStringLiteral("\\ConvolverFilters");
    static inline const QString convolverFiltersSlash = QStringLiteral("\\ConvolverFilters\\");
    static inline const QString soxProgram = QStringLiteral("\\sox-14.3.2\\sox.exe");
    static inline const QString recorderFolder = QStringLiteral("\\Rec_imp.win32");
    static inline const QString pointsFile = QStringLiteral("\\drc-3.2.0\\sample\\QuilletCustomizedPoints.txt");

    // The one conversion from a tool path text to a file-system path: the
    // text itself on Windows; elsewhere every backslash becomes "/".
    static QString fileSystemPath(const QString &toolPathText);
};
