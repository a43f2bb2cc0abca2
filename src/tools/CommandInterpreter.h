#pragma once

#include "ToolProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <system_error>

class QProcess;

// Our own small stand-in for "cmd.exe /c" where there is no cmd.exe. It runs
// inside this process, never through a shell, and does only what the program
// asks of cmd.exe: one command with an optional "1>FILE 2>&1", where the
// command is a ".bat" script or a program; in scripts "cd", "cd /d" (also
// followed by "& if errorlevel 1 exit /b 1"), "move /y" and program lines,
// with "%%" standing for "%". Anything else of cmd.exe's language is refused
// with an error line and nothing is run, so a line can never quietly do
// something other than on Windows.
//
// Program lines are cut into arguments by the Windows C runtime's rules and
// their backslashes then read as ToolFolder::fileSystemPath reads them. The stand-in keeps its own current folder:
// "cd" never moves the process, whose working directory other threads use.
class CommandInterpreter {
public:
    // Everything the interpreter does to the world outside itself: start a
    // program, write its captured output, move a file. The default acts on
    // this machine; a fuzzer puts one in that does nothing at all.
    class Host {
    public:
        virtual ~Host() = default;
        virtual ToolProcess::Outcome startProgram(QProcess &process, int timeLimitMilliseconds);
        // Creates or empties the redirection's file; false when it cannot.
        virtual bool startOutputFile(const QString &path);
        virtual void appendOutput(const QString &path, const QByteArray &bytes);
        // Replaces `destination` by `source` in one step or not at all.
        virtual std::error_code moveFile(const QString &source, const QString &destination, bool isFolder);
    };

    // `host` must outlive the interpreter; none means this machine.
    explicit CommandInterpreter(QString startFolder,
                                int timeLimitMilliseconds = ToolProcess::defaultTimeLimitMilliseconds,
                                Host *host = nullptr);

    // Runs the text cmd.exe would receive after "/c ". False when a program
    // had to be stopped at the time limit.
    bool run(const QString &commandText);

    // The arguments of a Windows command line as this system's programs
    // need them: split as the C runtime does, each path (also after a
    // "--Name=") made a path of this system, looked up from `folder` (the
    // working directory when empty).
    static QStringList programArguments(const QString &commandLine, const QString &folder = QString());
    // The program `name` stands for, seen from `folder`: the name as given,
    // with or without ".exe"; a bare name also in `folder` and, without
    // ".exe", on PATH. Empty when there is none.
    static QString findProgram(const QString &name, const QString &folder);
    // cmd.exe's words for a command that cannot be started.
    static QString notRecognized(const QString &name);

private:
    void runScript(const QString &scriptPath, const QString &givenName);
    void runCommand(const QString &line, bool inScript);
    // False, after cmd.exe's message, when the folder cannot be entered.
    bool changeFolder(QString argument);
    void move(QString operands);
    void runProgram(const QString &line);
    void refuse(const QString &line);
    void writeOut(const QString &text);
    void writeError(const QString &text);
    QString resolve(const QString &windowsPath) const;

    Host *host;
    QString currentFolder;
    QString outputFile;
    int timeLimit;
    bool allFinished = true;
    bool scriptEnded = false;
};
