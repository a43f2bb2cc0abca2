#pragma once

#include <QString>
#include <optional>

// Safe forms for user-chosen paths (tool folder, calibration file) in script
// and command lines, so that a folder named "R&D" or "100%" can never run
// anything else or land anywhere else.
class ScriptText {
public:
    // `path` in double quotes, for a line of a ".bat" script (the script
    // writer doubles every "%" of the file). None, after a diagnostic line on
    // standard error, when the path holds a double quote or a line break.
    static std::optional<QString> quotedForScript(const QString &path);
    // The script line that enters `folder`, on any drive, and ends the script
    // when it cannot: "cd /d "<folder>" & if errorlevel 1 exit /b 1". Only as a
    // script's first line: a "cd" that succeeds leaves the error level as it
    // was, and a fresh "cmd.exe /c" starts it at 0. None as for
    // quotedForScript.
    static std::optional<QString> changeFolderLine(const QString &folder);
    // `path` as it may stand on a command line handed to the interpreter that
    // is not a script: none when it holds a double quote, a line break or a
    // "%", which cmd.exe cannot escape there.
    static std::optional<QString> safeForInterpreterLine(const QString &path);
    // `path` as it may stand in double quotes on a command line started
    // directly, without the interpreter: none only for a double quote or a
    // line break; "%", "&" and blanks are taken as they are.
    static std::optional<QString> quotedForDirectLine(const QString &path);
    // `path` in double quotes as an operand of a script's "move" line: as
    // quotedForScript, and none for a "*" or "?", which "move" takes as
    // wildcards (and our stand-in interpreter refuses).
    static std::optional<QString> quotedForMoveLine(const QString &path);
};
