/*
 * Runs outside tools through the command interpreter or directly, and turns a failed start or a
 * passed time limit into a report and false. A script is checked, encoded and written whole, then
 * handed to the same interpreter call that serves ready-made texts. Direct runs skip the
 * interpreter and either discard the output or hand back its end. The observer is shared between
 * threads under its own mutex. Runs take the process's current folder at the time they start, so
 * that folder must not change under them.
 */
#include "ScriptRunner.h"
#include "Diagnostics.h"

#include "CommandInterpreter.h"
#include "ConsoleCodePage.h"
#include "ToolProcess.h"
#include "WindowsCommandLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include <mutex>

namespace {

std::mutex observerMutex;
std::function<void(const QString &)> observer;

// The observer runs with the mutex held, so calls from several threads reach it one at a time. It
// must not start an interpreter run or replace itself from inside the call: the mutex is not
// recursive.
void tellObserver(const QString &interpreterText)
{
    std::lock_guard lock(observerMutex);
    if (observer)
        observer(interpreterText);
}

// Finished gives true whatever the tool's exit code was; `what` serves only to name the run in the
// report.
bool reportOutcome(ToolProcess::Outcome outcome, const QString &what)
{
    switch (outcome) {
    case ToolProcess::Outcome::Finished:
        return true;
    case ToolProcess::Outcome::NotStarted:
        Diagnostics::report(QStringLiteral("Could not start: ") + what);
        return false;
    case ToolProcess::Outcome::TimedOut:
        Diagnostics::report(QStringLiteral("Stopped after the time limit: ") + what);
        return false;
    }
    return false;
}

bool waitDiscardingOutput(QProcess &process, const QString &what)
{
    process.setWorkingDirectory(QDir::currentPath());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return reportOutcome(ToolProcess::startAndWait(process), what);
}

// Counted in bytes, before the output is decoded to text.
constexpr qsizetype outputKept = 64 * 1024;

} // namespace

bool ScriptRunner::runScript(const QString &scriptName, const QStringList &lines, const QString &outputName,
                             QString *failure)
{
    const auto fail = [&](const QString &reason) {
        Diagnostics::report(reason);
        if (failure)
            *failure = reason;
        return false;
    };
    QByteArray bytes;
#ifdef Q_OS_WIN
    const unsigned codePage = ConsoleCodePage::current();
#endif
    for (QString line : lines) {
        // A line break inside a line would turn the rest into a command of its own.
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            return fail(QStringLiteral("could not write ") + scriptName +
                        QStringLiteral(": a line holds a line break"));
        // A script reads "%%" as one "%", so a folder named 100% goes out as 100%% and comes back
        // unchanged instead of opening a variable name.
        line.replace(QStringLiteral("%"), QStringLiteral("%%"));
#ifdef Q_OS_WIN
        const auto encoded = ConsoleCodePage::encode(line.toStdWString(), codePage);
        if (!encoded)
            return fail(QStringLiteral("could not write ") + scriptName + QStringLiteral(": the line \"") + line +
                        QStringLiteral("\" holds a character the command interpreter cannot read in code page ") +
                        QString::number(codePage));
        bytes += QByteArray::fromStdString(*encoded);
#else
        bytes += line.toUtf8();
#endif
        bytes += "\r\n";
    }
    // Written beside its name and renamed only when whole, so a full disk
    // leaves no half script that a later run or a user could start. The
    // explicit flush matters: on a full disk the buffered bytes fail only
    // there, and commit() alone would still rename the empty file into place.
    QSaveFile file(scriptName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        // A write cut short by a size limit carries no system reason.
        QString reason = file.errorString();
        if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
            reason = QStringLiteral("only part of it could be written");
        // Cancelling makes QSaveFile drop its temporary file. The reason is read before this,
        // because cancelling sets an error text of its own.
        file.cancelWriting();
        return fail(QStringLiteral("could not write ") + scriptName + QStringLiteral(": ") + reason);
    }
    // The outer quotes wrap the whole command for "/c". "1>" stands before "2>&1" so that standard
    // error follows standard output into the file. Both names go in bare, so they must not hold
    // blanks.
    return runInterpreter(QLatin1Char('"') + scriptName + QStringLiteral(" 1>") + outputName +
                          QStringLiteral(" 2>&1\""));
}

void ScriptRunner::observeInterpreterTexts(std::function<void(const QString &)> seen)
{
    std::lock_guard lock(observerMutex);
    observer = std::move(seen);
}

bool ScriptRunner::runInterpreter(const QString &interpreterText)
{
    tellObserver(interpreterText);
#ifdef Q_OS_WIN
    QProcess process;
    process.setProgram(QStringLiteral("cmd.exe"));
    // Native arguments reach cmd.exe as written; an ordinary argument list would have its inner
    // quotes escaped in a way cmd.exe does not read.
    process.setNativeArguments(QStringLiteral("/c ") + interpreterText);
    process.setWorkingDirectory(QDir::currentPath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    return reportOutcome(ToolProcess::startAndWait(process), QStringLiteral("cmd.exe /c ") + interpreterText);
#else
    CommandInterpreter interpreter(QDir::currentPath());
    if (!interpreter.run(interpreterText)) {
        Diagnostics::report(QStringLiteral("Stopped after the time limit: cmd.exe /c ") + interpreterText);
        return false;
    }
    return true;
#endif
}

bool ScriptRunner::runDirect(const QString &commandLine)
{
    QProcess process;
#ifdef Q_OS_WIN
    const qsizetype programEnd = WindowsCommandLine::programNameEnd(commandLine);
    QString program = commandLine.left(programEnd).trimmed();
    // The program is set without quotes, while the rest of the line keeps its own quoting
    // untouched.
    program.remove(QLatin1Char('"'));
    process.setProgram(program);
    process.setNativeArguments(commandLine.mid(programEnd));
#else
    const QStringList arguments = CommandInterpreter::programArguments(commandLine);
    const QString program =
        arguments.isEmpty() ? QString() : CommandInterpreter::findProgram(arguments.first(), QDir::currentPath());
    if (program.isEmpty()) {
        // value(0) yields an empty name for an empty command line, where first() would have no
        // element to return.
        Diagnostics::report(CommandInterpreter::notRecognized(WindowsCommandLine::split(commandLine).value(0)));
        return false;
    }
    process.setProgram(program);
    // QProcess passes the program name itself, so the first word is dropped here.
    process.setArguments(arguments.mid(1));
#endif
    return waitDiscardingOutput(process, commandLine);
}

bool ScriptRunner::runProgram(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
#ifdef Q_OS_WIN
    process.setProgram(program);
#else
    const QString found = CommandInterpreter::findProgram(program, QDir::currentPath());
    if (found.isEmpty()) {
        Diagnostics::report(CommandInterpreter::notRecognized(program));
        if (output)
            *output = CommandInterpreter::notRecognized(program);
        return false;
    }
    process.setProgram(found);
#endif
    process.setArguments(arguments);
    // Used only in messages: the arguments are joined without quoting, so this is not a line that
    // could be run again.
    const QString shown = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (!output)
        return waitDiscardingOutput(process, shown);
    process.setWorkingDirectory(QDir::currentPath());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The output is collected whatever the outcome, so a tool stopped at the time limit can still
    // leave its last words.
    const bool finished = reportOutcome(ToolProcess::startAndWait(process), shown);
    // The last lines carry a failure's words; a chatty tool is cut from the front.
    *output = QString::fromLocal8Bit(process.readAll().right(outputKept));
    return finished;
}
