#pragma once

#include <QString>
#include <QUrl>

// Where the pages of a help window come from: the program's own resources
// ("qrc:" locations) or plain files.
class PageSource {
public:
    // The file name Qt opens for a page location, or an empty text for a
    // location that is neither a resource nor a local file.
    static QString fileName(const QUrl &location);
    // Reads the page as UTF-8 text; false when it cannot be read.
    static bool read(const QUrl &location, QString &text);
    // The same location without its fragment, for comparing documents.
    static QUrl document(const QUrl &location);
};
