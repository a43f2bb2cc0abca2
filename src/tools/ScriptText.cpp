#include "ScriptText.h"
#include "Diagnostics.h"

#include <cstdio>

namespace {

bool holdsLineBreakOrQuote(const QString &path)
{
    return path.contains(QLatin1Char('"')) || path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'));
}

void refuse(const QString &path, const char *why)
{
    Diagnostics::report(QStringLiteral("Path refused for a command line, ") + QLatin1String(why) +
                        QStringLiteral(": ") + path);
}

// Inside double quotes the C runtime reads backslashes before the closing
// quote as escapes; doubled they stay backslashes and the quote still closes.
QString quoted(const QString &path)
{
    qsizetype trailing = 0;
    while (trailing < path.size() && path[path.size() - 1 - trailing] == QLatin1Char('\\'))
        ++trailing;
    return QLatin1Char('"') + path + QString(trailing, QLatin1Char('\\')) + QLatin1Char('"');
}

} // namespace

std::optional<QString> ScriptText::quotedForScript(const QString &path)
{
    if (holdsLineBreakOrQuote(path)) {
        refuse(path, "it holds a double quote or a line break");
        return std::nullopt;
    }
    return quoted(path);
}

std::optional<QString> ScriptText::changeFolderLine(const QString &folder)
{
    const std::optional<QString> quotedFolder = quotedForScript(folder);
    if (!quotedFolder)
        return std::nullopt;
    // Not "|| exit /b 1", which means the same to Windows' cmd.exe, but which
    // wine's cmd.exe carries out even after a "cd" that worked.
    return QStringLiteral("cd /d ") + *quotedFolder + QStringLiteral(" & if errorlevel 1 exit /b 1");
}

std::optional<QString> ScriptText::safeForInterpreterLine(const QString &path)
{
    if (holdsLineBreakOrQuote(path)) {
        refuse(path, "it holds a double quote or a line break");
        return std::nullopt;
    }
    if (path.contains(QLatin1Char('%'))) {
        refuse(path, "the command interpreter cannot take a \"%\" there");
        return std::nullopt;
    }
    return path;
}

std::optional<QString> ScriptText::quotedForDirectLine(const QString &path)
{
    if (holdsLineBreakOrQuote(path)) {
        refuse(path, "it holds a double quote or a line break");
        return std::nullopt;
    }
    return quoted(path);
}

std::optional<QString> ScriptText::quotedForMoveLine(const QString &path)
{
    if (path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?'))) {
        refuse(path, "\"move\" would read its \"*\" or \"?\" as a wildcard");
        return std::nullopt;
    }
    return quotedForScript(path);
}
