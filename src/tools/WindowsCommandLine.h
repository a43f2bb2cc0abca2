#pragma once

#include <QString>
#include <QStringList>

// How a program built with the Microsoft C runtime cuts its command line into
// argv, so that a command line formed for Windows means the same elsewhere.
class WindowsCommandLine {
public:
    // The program name first (quotes group, nothing is escaped), then every
    // argument: blanks and tabs separate outside quotes; 2n backslashes before
    // a double quote give n backslashes and the quote opens or closes a quoted
    // part; 2n+1 give n backslashes and a literal quote; "" inside a quoted
    // part is a literal quote; other backslashes are taken as they are.
    static QStringList split(const QString &commandLine);
    // Where the program name ends in `commandLine`; what follows is the
    // argument text handed on untouched on Windows.
    static qsizetype programNameEnd(const QString &commandLine);
};
