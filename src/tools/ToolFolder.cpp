#include "ToolFolder.h"

QString ToolFolder::fileSystemPath(const QString &toolPathText)
{
#ifdef Q_OS_WIN
    return toolPathText;
#else
    QString path = toolPathText;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
#endif
}
