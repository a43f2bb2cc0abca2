/*
 * Cuts a Windows command line into the program name and its arguments. Both public functions skip
 * leading blanks and read the name with readProgramName(), so they agree on where it ends; split()
 * then applies the backslash and quote rules, which do not hold for the name.
 */
#include "WindowsCommandLine.h"

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Reads the program name from `at`, returns its text and moves `at` past it.
QString readProgramName(const QString &line, qsizetype &at)
{
    QString name;
    bool quoted = false;
    for (; at < line.size(); ++at) {
        const QChar c = line[at];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && isBlank(c))
            break;
        else
            name += c;
    }
    return name;
}

} // namespace

qsizetype WindowsCommandLine::programNameEnd(const QString &commandLine)
{
    qsizetype at = 0;
    while (at < commandLine.size() && isBlank(commandLine[at]))
        ++at;
    // Only the moved position matters here. It stands right after the name, before any blank: for
    // "a b" -x, with its quotes, it is 5.
    readProgramName(commandLine, at);
    return at;
}

QStringList WindowsCommandLine::split(const QString &commandLine)
{
    QStringList arguments;
    qsizetype at = 0;
    while (at < commandLine.size() && isBlank(commandLine[at]))
        ++at;
    if (at == commandLine.size())
        return arguments;
    arguments << readProgramName(commandLine, at);

    const qsizetype end = commandLine.size();
    for (;;) {
        while (at < end && isBlank(commandLine[at]))
            ++at;
        if (at == end)
            break;
        QString argument;
        bool quoted = false;
        for (;;) {
            qsizetype backslashes = 0;
            while (at < end && commandLine[at] == QLatin1Char('\\')) {
                ++at;
                ++backslashes;
            }
            bool copy = true;
            if (at < end && commandLine[at] == QLatin1Char('"')) {
                if (backslashes % 2 == 0) {
                    if (quoted && at + 1 < end && commandLine[at + 1] == QLatin1Char('"'))
                        ++at; // "" inside quotes: one literal quote
                    else {
                        copy = false;
                        quoted = !quoted;
                    }
                }
                // Reached only before a quote: three backslashes leave one and the quote is
                // copied, two leave one and the quote switches quoting.
                backslashes /= 2;
            }
            argument += QString(backslashes, QLatin1Char('\\'));
            // Tested after the backslashes are added, so those at the end of an argument are kept.
            // An unclosed quote runs to the end of the line.
            if (at == end || (!quoted && isBlank(commandLine[at])))
                break;
            if (copy)
                argument += commandLine[at];
            ++at;
        }
        // Added even when empty, so a bare "" counts as an argument.
        arguments << argument;
    }
    return arguments;
}
