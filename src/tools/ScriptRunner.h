#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Runs outside tools the way the whole program does: through a ".bat" script
// and the command interpreter with all output captured in a text file, or as
// one command line started directly. Runs block the calling thread until the
// child has ended (or a generous time limit passes, after which it is killed);
// exit codes are never looked at, success is judged from the files left behind.
// A child stopped at the time limit makes a run return false as well.
// On Windows the real cmd.exe runs; elsewhere our own stand-in interprets the
// same command lines and scripts inside this process.
class ScriptRunner {
public:
    // Writes `lines` to `scriptName` in the working directory, CR LF after
    // each line and every "%" doubled, in the code page cmd.exe will read it
    // in (UTF-8 elsewhere), then runs
    //   cmd.exe /c "<scriptName> 1><outputName> 2>&1"
    // in the working directory and waits. False, after a diagnostic on
    // standard error, when the script could not be written or the interpreter
    // not started. A script that cannot be written whole is not left behind;
    // `failure`, when given, then receives the reason in plain words
    // ("could not write x.bat: No space left on device").
    static bool runScript(const QString &scriptName, const QStringList &lines, const QString &outputName,
                          QString *failure = nullptr);

    // Runs "cmd.exe /c " + `interpreterText` in the working directory and
    // waits; `interpreterText` is taken exactly as given (for example
    // "\"\"C:\\T\\Rec_imp.win32\\rec_impDS.exe\" -l 1>recImpOutput.txt 2>&1\"").
    static bool runInterpreter(const QString &interpreterText);

    // `seen` gets every text runInterpreter() and runScript() hand the
    // interpreter, before it runs, from whichever thread runs it; an empty
    // function stops that. For the check that replays Quillet's scripts under
    // a real cmd.exe.
    static void observeInterpreterTexts(std::function<void(const QString &)> seen);

    // Starts one program directly, without the interpreter, from a Windows
    // style command line (split by the C runtime's rules), in the working
    // directory, and waits. Its output is discarded.
    static bool runDirect(const QString &commandLine);

    // Starts `program` (a tool path text) directly, handing it `arguments`
    // one by one, so nothing in them is ever read as a command, and waits.
    // `output`, when given, receives the end of what it wrote to its standard
    // output and error, for the words of a failure; otherwise that is discarded.
    static bool runProgram(const QString &program, const QStringList &arguments, QString *output = nullptr);
};
