/*
 * Carries out a small part of cmd.exe's command language inside this process. run() strips the
 * outer quotes, settles an optional redirection and hands the rest to runCommand, which changes
 * folder, moves a file, starts a program or, outside a script, reads a .bat whose lines come back
 * to runCommand one by one. currentFolder and outputFile carry over from line to line: relative
 * paths resolve against the first, and messages and program output go to the second once it is
 * set. Program starts, file moves and writes to the redirection's file pass through Host, while
 * existence checks and script reading ask the file system directly.
 */
#include "CommandInterpreter.h"

#include "RunningTools.h"
#include "ToolFolder.h"
#include "WindowsCommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

const QString lineEnd = QStringLiteral("\r\n");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Characters with a meaning of their own to cmd.exe outside double quotes.
qsizetype firstUnquotedSpecial(const QString &text)
{
    // Each double quote flips the state and nothing escapes one: in `a "b&c" & d` the ampersand at
    // 4 is skipped and the result is 8. An unclosed quote hides everything after it.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && QStringLiteral("&|<>^").contains(c))
            return i;
    }
    return -1;
}

// "%%" becomes "%"; a lone "%" would be one of cmd.exe's variables.
std::optional<QString> collapsePercents(const QString &line)
{
    // Percents pair up from the left, so "a%%b" gives "a%b" and "%%%%" gives "%%", while "%%%"
    // gives none because its third percent has no partner.
    QString result;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != QLatin1Char('%')) {
            result += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        return std::nullopt;
    }
    return result;
}

// A DRC option carries its path after "--Name="; the name itself is no path.
QString argumentForThisSystem(const QString &argument, const QString &folder)
{
    // The first group keeps the option with its "=", the second holds what follows; only the
    // second is read as a path. An argument that does not fit the pattern is read as a path whole.
    static const QRegularExpression option(QStringLiteral("^(--?[A-Za-z][A-Za-z0-9]*=)(.*)$"));
    const QRegularExpressionMatch match = option.match(argument);
    if (match.hasMatch())
        return match.captured(1) + ToolFolder::fileSystemPath(match.captured(2), folder);
    return ToolFolder::fileSystemPath(argument, folder);
}

QString withoutQuotes(QString text)
{
    text.remove(QLatin1Char('"'));
    return text;
}

// Blank-separated operands of a built-in command, quotes grouping and removed.
QStringList operandsOf(const QString &text)
{
    QStringList operands;
    QString current;
    // inOperand is kept apart from `current` so that `""` still counts as an operand, an empty
    // one. Quotes inside a word do not split it: `a" "b` is the single operand "a b".
    bool quoted = false, inOperand = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inOperand = true;
        } else if (!quoted && isBlank(c)) {
            if (inOperand)
                operands << current;
            current.clear();
            inOperand = false;
        } else {
            current += c;
            inOperand = true;
        }
    }
    if (inOperand)
        operands << current;
    return operands;
}

bool endsWithExe(const QString &name)
{
    return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
}

bool isProgramFile(const QString &path)
{
    // isFile() is needed beside isExecutable() because folders usually carry the execute
    // permission too.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString firstProgramOf(const QString &path)
{
    // The spelling given is tried first, then its counterpart: "tool.exe" falls back to "tool",
    // and "tool" to "tool.exe".
    const QString other = endsWithExe(path) ? path.chopped(4) : path + QStringLiteral(".exe");
    for (const QString &candidate : {path, other})
        if (isProgramFile(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    return {};
}

// cmd.exe's own commands that the stand-in does not carry out: refused, so
// that "echo" or "del" never reach a same-named program of this system.
const QSet<QString> &unsupportedBuiltins()
{
    // Entries are in lower case, so a caller must lower its word before asking. "cd", "chdir" and
    // "move" are absent because runCommand carries them out itself.
    static const QSet<QString> names{"assoc", "break", "call",     "cls",    "color",  "copy",  "date",   "del",
                                     "dir",   "echo",  "endlocal", "erase",  "exit",   "for",   "ftype",  "goto",
                                     "if",    "md",    "mkdir",    "mklink", "path",   "pause", "popd",   "prompt",
                                     "pushd", "rd",    "rem",      "ren",    "rename", "rmdir", "set",    "setlocal",
                                     "shift", "start", "time",     "title",  "type",   "ver",   "verify", "vol"};
    return names;
}

// `"echo"`, `"cd"` or `echo.exe` are no built-ins to cmd.exe, which then looks
// for a program of that name and finds none on Windows; here PATH would offer
// /usr/bin/echo or /usr/bin/dir instead.
bool namesBuiltinOutsideItsForm(const QString &programName)
{
    // A name with a separator points at one particular file, so it cannot pick up a same-named
    // program from PATH.
    if (programName.contains(QLatin1Char('/')) || programName.contains(QLatin1Char('\\')))
        return false;
    QString word = programName.toLower();
    if (endsWithExe(word))
        word.chop(4);
    return unsupportedBuiltins().contains(word) || word == QLatin1String("cd") || word == QLatin1String("chdir") ||
           word == QLatin1String("move");
}

} // namespace

ToolProcess::Outcome CommandInterpreter::Host::startProgram(QProcess &process, int timeLimitMilliseconds)
{
    return ToolProcess::startAndWait(process, timeLimitMilliseconds);
}

bool CommandInterpreter::Host::startOutputFile(const QString &path)
{
    // Only the side effect of opening counts here: the file exists and is empty once it closes at
    // the end of this function. Later output opens it again to append.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void CommandInterpreter::Host::appendOutput(const QString &path, const QByteArray &bytes)
{
    // Opened anew for each piece of text and in append mode, so that it lands after whatever a
    // program has written to the same file in between.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

std::error_code CommandInterpreter::Host::moveFile(const QString &source, const QString &destination, bool isFolder)
{
    std::error_code error;
    std::filesystem::rename(ToolFolder::nativePath(source), ToolFolder::nativePath(destination), error);
    // A rename cannot cross file systems. copy_file handles a single file, so for a folder the
    // error goes back to the caller instead.
    if (error == std::errc::cross_device_link && !isFolder) {
        // Another file system: copy beside the destination, then swap it in,
        // so the old file is replaced in one step or not at all.
        const QString partial = destination + QStringLiteral(".quillet-move");
        error.clear();
        std::filesystem::copy_file(ToolFolder::nativePath(source), ToolFolder::nativePath(partial),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (!error)
            std::filesystem::rename(ToolFolder::nativePath(partial), ToolFolder::nativePath(destination), error);
        // The source is removed only once the swap has succeeded; a failed copy or swap leaves it
        // in place and deletes the partial copy.
        if (!error)
            std::filesystem::remove(ToolFolder::nativePath(source), error);
        else
            QFile::remove(partial);
    }
    return error;
}

// The start folder is made absolute and clean at once, so later lookups do not depend on the
// process's working directory. The time limit applies to each program started, not to a script as
// a whole.
CommandInterpreter::CommandInterpreter(QString startFolder, int timeLimitMilliseconds, Host *host)
    : host(host), currentFolder(QDir::cleanPath(QDir(startFolder).absolutePath())), timeLimit(timeLimitMilliseconds)
{
    // One shared default serves every interpreter, since Host has no state of its own.
    // `this->host` is needed because the parameter hides the member.
    static Host thisMachine;
    if (!this->host)
        this->host = &thisMachine;
}

QString CommandInterpreter::notRecognized(const QString &name)
{
    return QLatin1Char('\'') + name +
           QStringLiteral("' is not recognized as an internal or external command, operable program or batch file.");
}

// The program's own name comes back as the first element, treated like the other arguments;
// runProgram drops it.
QStringList CommandInterpreter::programArguments(const QString &commandLine, const QString &folder)
{
    QStringList arguments = WindowsCommandLine::split(commandLine);
    for (QString &argument : arguments)
        argument = argumentForThisSystem(argument, folder);
    return arguments;
}

QString CommandInterpreter::findProgram(const QString &name, const QString &folder)
{
    if (name.isEmpty())
        return {};
    const QString path = ToolFolder::fileSystemPath(name, folder);
    // The folder comes before PATH, and a path that is already absolute is left as it is. Once the
    // name contains a slash, failing here is final.
    const QString found = firstProgramOf(QDir(folder).absoluteFilePath(path));
    if (!found.isEmpty() || path.contains(QLatin1Char('/')))
        return found;
    // PATH is searched only for the name without ".exe", in PATH's order, and the first executable
    // file wins: "tool.exe" looks for "tool" in each folder.
    const QString bare = endsWithExe(path) ? path.chopped(4) : path;
    const QStringList searchPath =
        QString::fromLocal8Bit(qgetenv("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &dir : searchPath) {
        const QString candidate = QDir(dir).absoluteFilePath(bare);
        if (isProgramFile(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

// Always gives an absolute path with "." and ".." worked out as text: with currentFolder /a/b,
// "../c" becomes /a/c. move() relies on this form when it compares source and destination as
// strings.
QString CommandInterpreter::resolve(const QString &windowsPath) const
{
    return QDir::cleanPath(
        QDir(currentFolder).absoluteFilePath(ToolFolder::fileSystemPath(windowsPath, currentFolder)));
}

void CommandInterpreter::writeOut(const QString &text)
{
    // Flushed at once so that this text keeps its place among the output of programs, which write
    // straight to the same stream when nothing is redirected.
    if (outputFile.isEmpty()) {
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return;
    }
    host->appendOutput(outputFile, text.toUtf8());
}

void CommandInterpreter::writeError(const QString &text)
{
    // With a redirection, errors join the normal output in the file, as "2>&1" asks.
    if (outputFile.isEmpty()) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        return;
    }
    writeOut(text);
}

// Only reports. The caller must return or go on to the next line itself, and allFinished stays as
// it was, so a refused line does not make run() return false.
void CommandInterpreter::refuse(const QString &line)
{
    writeError(QStringLiteral("Not run: Quillet's command interpreter does not support this line: ") + line + lineEnd);
}

bool CommandInterpreter::run(const QString &commandText)
{
    // cmd.exe drops the first double quote and the last one of its "/c" text.
    QString text = commandText;
    // Needed for a quoted program path: `""C:\a b\t.exe" x"` becomes `"C:\a b\t.exe" x`. With just
    // one quote in the text, the second search finds nothing and nothing more is removed.
    if (text.startsWith(QLatin1Char('"'))) {
        text.remove(0, 1);
        const qsizetype last = text.lastIndexOf(QLatin1Char('"'));
        if (last >= 0)
            text.remove(last, 1);
    }
    // A "%" there is a variable cmd.exe cannot be told to leave alone; a line
    // break would end the command early.
    if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        refuse(text);
        return allFinished;
    }

    QString command = text;
    const qsizetype special = firstUnquotedSpecial(text);
    if (special >= 0) {
        static const QRegularExpression redirection(QStringLiteral(R"(^1>\s*("[^"]*"|[^\s"&|<>^]+)\s+2>&1\s*$)"));
        // The "1" must stand alone after a blank, or it would be the end of the word before it, as
        // in "file1>out". For `t.exe a 1>out 2>&1` the ">" is at 9, so the pattern sees the text
        // from 8 on, and it must match through to the end.
        const bool startsRedirection = text[special] == QLatin1Char('>') && special >= 2 &&
                                       text[special - 1] == QLatin1Char('1') && isBlank(text[special - 2]);
        const QRegularExpressionMatch match =
            startsRedirection ? redirection.match(text.mid(special - 1)) : QRegularExpressionMatch();
        if (!match.hasMatch()) {
            refuse(text);
            return allFinished;
        }
        // Cuts just before the "1", so neither the stream number nor the redirection reaches the
        // program as an argument.
        command = text.left(special - 1);
        const QString target = resolve(withoutQuotes(match.captured(1)));
        // The file is emptied before the command runs, so it is left empty or holding just the
        // error when the command fails. outputFile is set only afterwards, which sends this
        // message to stderr. Its path is absolute, so a later "cd" does not redirect elsewhere.
        if (!host->startOutputFile(target)) {
            writeError(QStringLiteral("The system cannot find the path specified.") + lineEnd);
            return allFinished;
        }
        outputFile = target;
    }
    command = command.trimmed();
    if (!command.isEmpty())
        runCommand(command, false);
    return allFinished;
}

void CommandInterpreter::runScript(const QString &scriptPath, const QString &givenName)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly)) {
        writeError(notRecognized(givenName) + lineEnd);
        return;
    }
    // The whole script is in memory before its first line runs, so a command that changes the
    // script file has no effect on this run.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    // Set by runCommand when a guarded "cd" fails, and looked at before each following line.
    scriptEnded = false;
    for (QString line : lines) {
        if (scriptEnded)
            break;
        // cmd.exe ends with its script when a stopped job kills it; so does the stand-in.
        if (const RunningTools::Group *group = RunningTools::threadGroup(); group && group->isStopping())
            return;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // A leading "@" silences the echo of its own line only. There is no lasting "echo off":
        // that line is refused as an unsupported built-in.
        bool echo = true;
        if (line.startsWith(QLatin1Char('@'))) {
            echo = false;
            line = line.mid(1).trimmed();
        }
        // A line with a lone percent is skipped, not fatal: the script goes on with the next one.
        const std::optional<QString> expanded = collapsePercents(line);
        if (!expanded) {
            refuse(line);
            continue;
        }
        // Imitates cmd.exe's prompt: an empty line, the current folder, ">" and the command as it
        // will run, with its percents already collapsed.
        if (echo)
            writeOut(lineEnd + QDir::toNativeSeparators(currentFolder) + QLatin1Char('>') + *expanded + lineEnd);
        runCommand(*expanded, true);
    }
}

void CommandInterpreter::runCommand(const QString &line, bool inScript)
{
    // "cd /d FOLDER & if errorlevel 1 exit /b 1": a script that cannot reach
    // its folder ends there, rather than run its tools from wherever it
    // happens to be.
    const qsizetype special = firstUnquotedSpecial(line);
    if (special > 0 && line[special] == QLatin1Char('&')) {
        static const QRegularExpression endScript(QStringLiteral(R"(^&\s*if\s+errorlevel\s+1\s+exit\s+/b\s+1\s*$)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        const QString head = line.left(special).trimmed();
        static const QRegularExpression changeFolderCommand(QStringLiteral(R"(^(cd|chdir)(\s|/|"|$))"),
                                                            QRegularExpression::CaseInsensitiveOption);
        // Only the command word is captured, so for "cd /d sub" changeFolder gets " /d sub", and
        // "cd/d sub" works as well.
        const QRegularExpressionMatch command = changeFolderCommand.match(head);
        if (endScript.match(line.mid(special)).hasMatch() && command.hasMatch() && firstUnquotedSpecial(head) < 0) {
            if (!changeFolder(head.mid(command.capturedLength(1))))
                scriptEnded = true;
            return;
        }
    }
    // Past the guarded "cd", any unquoted special character ends in a refusal, so pipes, chained
    // commands and redirections within a script never reach a program as arguments.
    if (special >= 0 || line.startsWith(QLatin1Char('('))) {
        refuse(line);
        return;
    }
    // The word also ends at a slash, backslash, quote or dot, because cmd.exe accepts "cd/d X"
    // without a blank.
    qsizetype wordEnd = 0;
    while (wordEnd < line.size() && !isBlank(line[wordEnd]) && !QStringLiteral("/\\\".").contains(line[wordEnd]))
        ++wordEnd;
    const QString word = line.left(wordEnd).toLower();
    // A dot after the word makes it a file name such as "move.exe", which is not the built-in;
    // namesBuiltinOutsideItsForm refuses it further down.
    const bool wordEndsCommand = wordEnd == line.size() || line[wordEnd] != QLatin1Char('.');
    if ((word == QLatin1String("cd") || word == QLatin1String("chdir")) && wordEndsCommand) {
        changeFolder(line.mid(wordEnd));
        return;
    }
    if (word == QLatin1String("move") && wordEndsCommand) {
        move(line.mid(wordEnd));
        return;
    }
    if (unsupportedBuiltins().contains(word)) {
        refuse(line);
        return;
    }
    const QStringList given = WindowsCommandLine::split(line);
    if (given.isEmpty())
        return;
    // Checked on the split line, where quotes are gone: `"echo" hi` has an empty first word above
    // and is caught only here.
    if (namesBuiltinOutsideItsForm(given.first())) {
        refuse(line);
        return;
    }
    if (given.first().endsWith(QStringLiteral(".bat"), Qt::CaseInsensitive)) {
        // cmd.exe would leave the calling script for good; nothing here needs that.
        if (inScript)
            refuse(line);
        else
            runScript(resolve(given.first()), given.first());
        return;
    }
    runProgram(line);
}

bool CommandInterpreter::changeFolder(QString argument)
{
    argument = argument.trimmed();
    // "/d" is a switch only at the end or before a blank or quote, so "/data" stays a path. The
    // size test comes first to keep argument[2] within the text. The switch itself changes
    // nothing, since resolve() gives a full path anyway.
    if (argument.startsWith(QStringLiteral("/d"), Qt::CaseInsensitive) &&
        (argument.size() == 2 || isBlank(argument[2]) || argument[2] == QLatin1Char('"')))
        argument = argument.mid(2).trimmed();
    argument = withoutQuotes(argument).trimmed();
    if (argument.isEmpty()) {
        writeOut(QDir::toNativeSeparators(currentFolder) + lineEnd);
        return true;
    }
    const QString target = resolve(argument);
    const QFileInfo info(target);
    if (!info.exists()) {
        writeError(QStringLiteral("The system cannot find the path specified.") + lineEnd);
        return false;
    }
    if (!info.isDir()) {
        writeError(QStringLiteral("The directory name is invalid.") + lineEnd);
        return false;
    }
    // Reached only after both checks, so a failed "cd" leaves the current folder as it was.
    currentFolder = target;
    return true;
}

void CommandInterpreter::move(QString operandText)
{
    operandText = operandText.trimmed();
    // "/y" is dropped without further effect, because this move replaces an existing file without
    // asking.
    if (operandText.startsWith(QStringLiteral("/y"), Qt::CaseInsensitive) &&
        (operandText.size() == 2 || isBlank(operandText[2]) || operandText[2] == QLatin1Char('"')))
        operandText = operandText.mid(2);
    const QStringList operands = operandsOf(operandText);
    // Other switches (/-y prompts) and wildcards are not carried out here.
    static const QRegularExpression otherSwitch(QStringLiteral(R"(^\s*/-?[A-Za-z](\s|$))"));
    // A switch is a slash and one letter, perhaps with "-" between, before a blank or the end:
    // "/-y" is refused while "/usr/x" passes as a path.
    if (otherSwitch.match(operandText).hasMatch() || operandText.contains(QLatin1Char('*')) ||
        operandText.contains(QLatin1Char('?'))) {
        refuse(QStringLiteral("move ") + operandText);
        return;
    }
    if (operands.size() != 2) {
        writeError(QStringLiteral("The syntax of the command is incorrect.") + lineEnd);
        return;
    }
    const QString source = resolve(operands[0]);
    QString destination = resolve(operands[1]);
    const QFileInfo sourceInfo(source);
    // exists() follows links, so a link whose target is gone looks missing; isSymLink() lets the
    // link itself still be moved.
    if (!sourceInfo.exists() && !sourceInfo.isSymLink()) {
        writeError(QStringLiteral("The system cannot find the file specified.") + lineEnd);
        return;
    }
    // Moving into a folder keeps the name: "a.txt" to "sub" becomes "sub/a.txt". Comparing
    // canonical paths keeps a folder named as its own destination from being placed inside itself.
    if (QFileInfo(destination).isDir() && !QFileInfo(destination).isSymLink() &&
        QFileInfo(source).canonicalFilePath() != QFileInfo(destination).canonicalFilePath())
        destination = QDir(destination).filePath(sourceInfo.fileName());
    // Worked out before the move, while the source is still there to be asked what it is.
    const QString counted =
        sourceInfo.isDir() ? QStringLiteral("        1 dir(s) moved.") : QStringLiteral("        1 file(s) moved.");
    if (!QFileInfo(QFileInfo(destination).absolutePath()).isDir()) {
        writeError(QStringLiteral("The system cannot find the path specified.") + lineEnd);
        return;
    }
    if (source == destination) {
        writeOut(counted + lineEnd);
        return;
    }
    // A file may replace a file, but nothing replaces a folder, and a folder replaces nothing that
    // exists.
    if (QFileInfo(destination).isDir() || (sourceInfo.isDir() && QFileInfo::exists(destination))) {
        writeError(QStringLiteral("Access is denied.") + lineEnd);
        return;
    }

    if (host->moveFile(source, destination, sourceInfo.isDir())) {
        writeError(QStringLiteral("Access is denied.") + lineEnd);
        return;
    }
    writeOut(counted + lineEnd);
}

void CommandInterpreter::runProgram(const QString &line)
{
    // The caller has made sure that the line splits into at least one word, which first() needs.
    const QStringList given = WindowsCommandLine::split(line);
    const QString program = findProgram(given.first(), currentFolder);
    if (program.isEmpty()) {
        writeError(notRecognized(given.first()) + lineEnd);
        return;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(programArguments(line, currentFolder).mid(1));
    process.setWorkingDirectory(currentFolder);
    if (outputFile.isEmpty()) {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        // Both streams go to the redirection's file in append mode, so the output of earlier lines
        // and the echoed commands are kept.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(outputFile, QIODevice::Append);
    }
    // A program's exit code is not looked at: only running out of time clears allFinished, and
    // even then a script carries on with its next line.
    switch (host->startProgram(process, timeLimit)) {
    case ToolProcess::Outcome::Finished:
        break;
    case ToolProcess::Outcome::NotStarted:
        writeError(notRecognized(given.first()) + lineEnd);
        break;
    case ToolProcess::Outcome::TimedOut:
        allFinished = false;
        writeError(given.first() + QStringLiteral(" did not finish in time and was stopped.") + lineEnd);
        break;
    }
}
