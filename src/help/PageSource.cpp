/*
 * Turns page locations into file names and reads the files. A location that is neither a resource
 * nor a local file gives an empty name, at which read fails and leaves text untouched.
 */
#include "PageSource.h"

#include <QFile>

QString PageSource::fileName(const QUrl &location)
{
    // For example, "qrc:/help/a.html" becomes ":/help/a.html".
    if (location.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + location.path();
    if (location.isLocalFile())
        return location.toLocalFile();
    if (location.scheme().isEmpty() && location.path().startsWith(QLatin1String(":/")))
        return location.path();
    return {};
}

bool PageSource::read(const QUrl &location, QString &text)
{
    const QString name = fileName(location);
    if (name.isEmpty())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

QUrl PageSource::document(const QUrl &location)
{
    return location.adjusted(QUrl::RemoveFragment);
}
