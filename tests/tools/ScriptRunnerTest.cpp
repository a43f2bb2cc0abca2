/*
 * Runs scripts, interpreter lines, direct command lines and single programs through ScriptRunner,
 * with copies of an argument recorder in the place of the real tools. Each test lays out its files
 * below a working directory, starts the run and reads back what it left: the recorder's "cwd=" and
 * "arg=" lines, the interpreter's messages and the moved files. A "cwd=" line proves that a tool
 * really ran, so its absence proves that nothing did. The last two tests cover tools that don't
 * end by themselves and go partly through ToolProcess, CommandInterpreter and RunningTools
 * directly.
 */
#include "tools/ScriptRunner.h"
#include "ScopedWorkingDirectory.h"
#include "tools/CommandInterpreter.h"
#include "tools/RunningTools.h"
#include "tools/ScriptText.h"
#include "tools/ToolFolder.h"
#include "tools/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// These runs go through our own command interpreter; on Windows the real
// cmd.exe would run them and the recorder would need to be a Windows program.
#ifndef Q_OS_WIN

namespace {

QString readText(const QString &path)
{
    // The placeholder keeps an absent file apart from an empty one and shows up plainly in a
    // failed comparison.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString &path, const QByteArray &text)
{
    // The parent folder comes first because opening a QFile doesn't create it. A failed assertion
    // returns from this helper only, so the calling test carries on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The recorder's report lines that start with `key`, without the key.
QStringList reported(const QString &output, const QString &key)
{
    // Output may mix "\n" and "\r\n" line ends, so a trailing "\r" is cut before the key is
    // compared: "arg=two words\r" gives "two words" for the key "arg=". With no matching line the
    // list is empty, which the tests use as the sign that no tool ran.
    QStringList values;
    for (QString line : output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(key))
            values << line.mid(key.size());
    }
    return values;
}

QString windowsStyle(const QString &folder, const QString &below)
{
    // The program forms tool paths as the folder's text plus a backslash
    // literal; on this system the folder itself has forward slashes.
    return folder + below;
}

} // namespace

// GoogleTest builds a new fixture for each test, so each one starts with its own `work` member.
// Tools and files are placed below it, and the bare file names handed to ScriptRunner are looked
// for there afterwards.
class ScriptRunnerTest : public testing::Test {
protected:
    // Places the argument recorder at `relativePath` below the working
    // directory and returns its full path.
    QString placeRecorder(const QString &relativePath, bool executable = true)
    {
        const QString path = work.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy doesn't overwrite, so a recorder already at this path has to go first.
        QFile::remove(path);
        // This is an EXPECT because the function returns a value, and a fatal assertion needs a
        // void function. Without execute permission the copy is a file that the program lookup
        // must pass over.
        EXPECT_TRUE(QFile::copy(QStringLiteral(QUILLET_ARGUMENT_RECORDER), path));
        if (!executable)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    QString output(const QString &name = QStringLiteral("out.txt")) const { return readText(work.filePath(name)); }

    ScopedWorkingDirectory work;
};

TEST_F(ScriptRunnerTest, writesTheScriptAndCapturesEverythingItPrints)
{
    const QString recorder = placeRecorder(QStringLiteral("tool dir/recorder.exe"));
    // Old content under the output's name shows whether a run replaces the file or appends to it.
    writeText(work.filePath("out.txt"), "left over from an earlier run\n");
    // One line covers several quoting rules: quotes hold "two words" together, \" becomes a plain
    // quote inside an argument, and back\slash reaches the tool as back/slash.
    const QString line =
        QStringLiteral(R"("%1\tool dir\recorder.exe" plain "two words" back\slash "say \"hi\"" 50%)").arg(work.path());
    ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("run.bat"), {line}, QStringLiteral("out.txt")));

    // In a batch file "%%" stands for one percent sign. The script therefore has to hold "50%%"
    // for the recorder to report "50%" below.
    EXPECT_EQ(readText(work.filePath("run.bat")), QString(line).replace("50%", "50%%") + "\r\n");
    const QString text = output();
    EXPECT_FALSE(text.contains("left over"));
    EXPECT_TRUE(text.contains(work.path() + ">")) << qPrintable(text); // the echoed line, as cmd.exe shows it
    EXPECT_EQ(reported(text, "cwd="), QStringList{work.path()});
    EXPECT_EQ(reported(text, "arg="), QStringList({"plain", "two words", "back/slash", R"(say "hi")", "50%"}));
    // The recorder's standard error has to land in the same file as its standard output.
    EXPECT_TRUE(text.contains("on standard error"));
}

TEST_F(ScriptRunnerTest, cdMovesOnlyTheInterpretersOwnFolder)
{
    placeRecorder(QStringLiteral("bin/recorder"));
    QDir(work.path()).mkpath("a");
    QDir(work.path()).mkpath("b c");
    writeText(work.filePath("a/file.txt"), "not a folder");
    const QString recorder = QStringLiteral(R"("%1\bin\recorder.exe")").arg(work.path());
    // Traced from the working directory: "a", then "b c" by its full path, still "b c" because
    // "missing" can't be entered, back to "a" through "..", and "b c" again. The step onto
    // file.txt fails in between and leaves the folder as it was. The last cd has capitals, forward
    // slashes and an unquoted blank, and must work all the same.
    const QStringList lines{
        QStringLiteral("cd a"),
        recorder,
        QStringLiteral(R"(cd /d "%1\b c")").arg(work.path()),
        recorder,
        QStringLiteral(R"(cd "missing")"),
        recorder,
        QStringLiteral(R"(cd ..\a)"),
        recorder,
        QStringLiteral("cd file.txt"),
        QStringLiteral("CD /D %1/b c").arg(work.path()),
        recorder,
    };
    ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("cd.bat"), lines, QStringLiteral("out.txt")));

    const QString a = work.filePath("a"), bc = work.filePath("b c");
    const QString text = output();
    EXPECT_EQ(reported(text, "cwd="), QStringList({a, bc, bc, a, bc})) << qPrintable(text);
    // The two failing steps have different messages: one target doesn't exist, the other exists
    // but is a file.
    EXPECT_EQ(text.count("The system cannot find the path specified."), 1);
    EXPECT_EQ(text.count("The directory name is invalid."), 1);
    // The current directory belongs to the whole process. Were the interpreter to change it, a
    // script on another thread would find its relative paths pointing elsewhere.
    EXPECT_EQ(QDir::currentPath(), work.path());
}

TEST_F(ScriptRunnerTest, aScriptThatCannotEnterItsFolderEndsThereAndRunsNothingFromElsewhere)
{
    // A DRC on PATH that would run in the working directory, were the script to go on.
    placeRecorder(QStringLiteral("path dir/drc"));
    // First on PATH, the recorder named "drc" would be found for "drc.exe" from any folder, so a
    // script that went on would leave a "cwd=" line.
    qputenv("PATH", QFile::encodeName(work.filePath("path dir")) + ":" + qgetenv("PATH"));
    placeRecorder(QStringLiteral("tools/drc-3.2.0/sample/drc.exe"));
    writeText(work.filePath("not a folder"), "a file");
    writeText(work.filePath("LeftSpeaker44100SOFT.pcm"), "left over here");
    const QString sample = work.path() + R"(\tools\drc-3.2.0\sample)";
    struct FolderCase {
        QString folder;
        const char *message; // cmd.exe's, empty when the folder is entered
    };
    // The first two folders can't be entered, one being absent and one a file. The third exists
    // and shows that the same lines do run once the cd succeeds.
    const FolderCase cases[] = {
        {work.path() + R"(\missing\drc-3.2.0\sample)", "The system cannot find the path specified."},
        {work.path() + R"(\not a folder)", "The directory name is invalid."},
        {sample, ""},
    };
    for (const FolderCase &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // changeFolderLine builds a line that ends the script when the folder can't be entered. A
        // plain cd doesn't: in the test above the lines after a failed one still ran.
        const QStringList lines{*ScriptText::changeFolderLine(c.folder), "drc.exe soft44100.drc",
                                "move /y LeftSpeaker44100SOFT.pcm " + *ScriptText::quotedForScript(work.path())};
        ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("stop.bat"), lines, QStringLiteral("out.txt")));
        const QString text = output();
        // The first character decides the case: it is the terminating null when no message is
        // expected.
        if (*c.message) {
            EXPECT_EQ(text.count(c.message), 1) << qPrintable(text);
            EXPECT_TRUE(reported(text, "cwd=").isEmpty()) << qPrintable(text);
            // Lines are echoed as they are run, so the missing echo shows that the script ended
            // before this line and not merely that the tool wasn't found.
            EXPECT_FALSE(text.contains("drc.exe soft44100.drc")) << "the script went on past its cd";
            EXPECT_EQ(readText(work.filePath("LeftSpeaker44100SOFT.pcm")), "left over here");
        } else {
            EXPECT_EQ(reported(text, "cwd="), QStringList{work.filePath("tools/drc-3.2.0/sample")});
            // The recorder writes no filter, and the leftover file lies in the working directory,
            // not in the sample folder. The move therefore finds no source, which shows that it
            // looked in the folder the script had entered.
            EXPECT_TRUE(text.contains("The system cannot find the file specified.")) << qPrintable(text);
        }
        // "Not run" marks a line whose form the interpreter refuses. Without it, the early end can
        // only come from the failed cd.
        EXPECT_FALSE(text.contains("Not run")) << qPrintable(text);
    }
}

TEST_F(ScriptRunnerTest, moveReplacesFilesOntoFoldersAndOverFilesAndGoesOnWhenSourceIsMissing)
{
    placeRecorder(QStringLiteral("recorder"));
    writeText(work.filePath("one.pcm"), "new one");
    writeText(work.filePath("out dir/one.pcm"), "old one");
    writeText(work.filePath("two.pcm"), "new two");
    writeText(work.filePath("target.pcm"), "old target");
    // The cases in order: a folder as target, where the file keeps its name; an existing file as
    // target, which is overwritten; and a missing source, which is reported but doesn't keep the
    // recorder on the next line from running.
    QStringList lines{
        QStringLiteral(R"(move /y one.pcm "%1\out dir")").arg(work.path()),
        QStringLiteral("move /y two.pcm target.pcm"),
        QStringLiteral("move /y missing.pcm target.pcm"),
        QStringLiteral("recorder.exe still-running"),
    };
    // Another file system, where a plain rename fails.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/quillet-move-XXXXXX"));
    // If the folder can't be made, or lies on the same device as the working directory, the
    // cross-device part is left out instead of failing the test.
    const bool crossDevice =
        elsewhere.isValid() && QStorageInfo(elsewhere.path()).device() != QStorageInfo(work.path()).device();
    if (crossDevice) {
        writeText(work.filePath("three.pcm"), "new three");
        writeText(elsewhere.filePath("three.pcm"), "old three");
        lines << QStringLiteral(R"(move /y three.pcm "%1")").arg(elsewhere.path());
    }
    ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("move.bat"), lines, QStringLiteral("out.txt")));

    const QString text = output();
    EXPECT_EQ(readText(work.filePath("out dir/one.pcm")), "new one");
    // The third line names the same target with a missing source, so this also shows that a failed
    // move leaves the target alone.
    EXPECT_EQ(readText(work.filePath("target.pcm")), "new two");
    EXPECT_FALSE(QFile::exists(work.filePath("one.pcm")));
    EXPECT_FALSE(QFile::exists(work.filePath("two.pcm")));
    // Two moves succeed, or three with the cross-device one. The failed move must not be counted.
    EXPECT_EQ(text.count("        1 file(s) moved.\r\n"), crossDevice ? 3 : 2) << qPrintable(text);
    EXPECT_EQ(text.count("The system cannot find the file specified."), 1);
    EXPECT_EQ(reported(text, "arg="), QStringList{"still-running"});
    if (crossDevice) {
        EXPECT_EQ(readText(elsewhere.filePath("three.pcm")), "new three");
        EXPECT_FALSE(QFile::exists(work.filePath("three.pcm")));
        // Across devices the content has to be copied. No helper file of that copy may stay beside
        // the target.
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"three.pcm"});
    }
}

TEST_F(ScriptRunnerTest, findsProgramsWhereCmdWouldAndSaysSoWhenItCannot)
{
    // The recorders are stored with and without ".exe", so that each spelling in a script line
    // meets both kinds of file.
    placeRecorder(QStringLiteral("bin/plain"));
    placeRecorder(QStringLiteral("bin/withexe.exe"));
    placeRecorder(QStringLiteral("here/local.exe"));
    placeRecorder(QStringLiteral("here/bare"));
    placeRecorder(QStringLiteral("path dir/onpath"));
    placeRecorder(QStringLiteral("here/data.exe"), false);
    qputenv("PATH", QFile::encodeName(work.filePath("path dir")) + ":" + qgetenv("PATH"));

    struct LookupCase {
        QString line;
        bool found;
    };
    // Each line ends in its own marker, m1 to m11. All the lines can then share one script, and
    // the markers in the output tell which of them started a program.
    const QString bin = work.path() + QStringLiteral(R"(\bin\)");
    const LookupCase cases[] = {
        {'"' + bin + R"(plain.exe" m1)", true}, // as given, without ".exe"
        {bin + "withexe m2", true},             // as given, with ".exe"
        {"local.exe m3", true},                 // in the current folder
        {"local m4", true},
        {"bare.exe m5", true},
        {"onpath.exe m6", true}, // on PATH, without ".exe"
        {"onpath m7", true},
        {R"(.\local.exe m8)", true},
        {"nowhere.exe m9", false},
        {"data.exe m10", false}, // not a program
        {'"' + bin + R"(nowhere.exe" m11)", false},
    };
    // Bare names are looked up in the interpreter's folder, so it has to be "here", where
    // local.exe, bare and data.exe lie.
    QStringList lines{QStringLiteral("cd here")};
    for (const LookupCase &c : cases)
        lines << c.line;
    ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("lookup.bat"), lines, QStringLiteral("out.txt")));

    const QString text = output();
    const QStringList arguments = reported(text, "arg=");
    for (const LookupCase &c : cases) {
        // The last field between blanks is the marker, even where the program's path is quoted:
        // "...plain.exe" m1 gives m1.
        const QString marker = c.line.section(' ', -1);
        EXPECT_EQ(arguments.contains(marker), c.found) << qPrintable(c.line);
    }
    // The message repeats the name as typed, ".exe" included, but without its quotes and
    // arguments.
    EXPECT_TRUE(text.contains("'nowhere.exe' is not recognized as an internal or external command, operable program "
                              "or batch file.\r\n"));
    EXPECT_TRUE(text.contains("'data.exe' is not recognized"));
    EXPECT_TRUE(text.contains("'" + bin + "nowhere.exe' is not recognized"));
    // The first tool that runs lies in "bin" but must start in "here": finding a program by its
    // path doesn't change the folder it runs in.
    EXPECT_EQ(reported(text, "cwd=").value(0), work.filePath("here"));
}

TEST_F(ScriptRunnerTest, refusesScriptLinesItDoesNotImplementAndRunsNothingOfThem)
{
    const QString recorder = '"' + placeRecorder(QStringLiteral("recorder")) + '"';
    // Among these are pipes, chained commands, redirections, escapes, variables, wildcards, a
    // block in parentheses and a call of another batch file. Most hold the recorder's path, so
    // running even a part of such a line would leave a "cwd=" line.
    const QString refusedLines[] = {
        recorder + " a | more",
        recorder + " a & del x",
        recorder + " a > x.txt",
        recorder + " a < x.txt",
        recorder + " a 1>x.txt 2>&1",
        recorder + " ^a",
        recorder + " %PATH%",
        recorder + " %1",
        "echo " + recorder,
        "set x=1",
        "del x.txt",
        "move /y *.pcm out",
        "move /-y a.pcm b.pcm",
        "(" + recorder + " a)",
        "nested.bat",
    };
    for (const QString &line : refusedLines) {
        // The file is written by hand because runScript doubles percent signs, which would turn
        // %PATH% into plain text and hide the case.
        writeText(work.filePath("refused.bat"), (line + "\r\n").toUtf8());
        // A refused line still counts as a completed run and returns true. The refusal can be read
        // only from the output.
        ASSERT_TRUE(ScriptRunner::runInterpreter(QStringLiteral("\"refused.bat 1>out.txt 2>&1\"")));
        const QString text = output();
        EXPECT_TRUE(text.contains("Not run: ")) << qPrintable(line) << "\n" << qPrintable(text);
        EXPECT_TRUE(reported(text, "cwd=").isEmpty()) << qPrintable(line);
        // Refusing covers the whole line, so even the file its redirection names must not be
        // created.
        EXPECT_FALSE(QFile::exists(work.filePath("x.txt")));
    }

    // What cmd.exe would take literally is taken, quoted specials and "%%" included.
    writeText(work.filePath("taken.bat"), (recorder + R"( "a | b & c > d ^ e" 100%% x)" + "\r\n").toUtf8());
    ASSERT_TRUE(ScriptRunner::runInterpreter(QStringLiteral("\"taken.bat 1>out.txt 2>&1\"")));
    EXPECT_EQ(reported(output(), "arg="), QStringList({"a | b & c > d ^ e", "100%", "x"}));
}

TEST_F(ScriptRunnerTest, aQuotedOrExeSpelledBuiltinNeverReachesASystemProgram)
{
    // Each of these names a program on this system's PATH (/usr/bin/echo,
    // /usr/bin/dir, ...) that cmd.exe would never run for the line.
    placeRecorder(QStringLiteral("decoys/echo"));
    placeRecorder(QStringLiteral("decoys/dir"));
    placeRecorder(QStringLiteral("decoys/cd"));
    placeRecorder(QStringLiteral("decoys/move"));
    // With the decoys first on PATH, a lookup that treats these names as programs would start a
    // recorder and show itself by a "cwd=" line.
    qputenv("PATH", QFile::encodeName(work.filePath("decoys")) + ":" + qgetenv("PATH"));
    // Quotes, doubled quotes, a ".exe" ending and capitals must all still be recognised as the
    // name of a builtin. Such a line is refused, neither carried out as the builtin nor looked up
    // as a program.
    const QString lines[] = {
        R"("echo" hi)",     R"("dir")",       R"(""echo"" hi)",   "echo.exe hi",
        R"("ECHO.EXE" hi)", R"("cd" decoys)", R"("move" /y a b)",
    };
    for (const QString &line : lines) {
        writeText(work.filePath("builtin.bat"), (line + "\r\n").toUtf8());
        ASSERT_TRUE(ScriptRunner::runInterpreter(QStringLiteral("\"builtin.bat 1>out.txt 2>&1\"")));
        const QString text = output();
        EXPECT_TRUE(text.contains("Not run: ")) << qPrintable(line) << "\n" << qPrintable(text);
        EXPECT_TRUE(reported(text, "cwd=").isEmpty()) << qPrintable(line);
        // Straight from the interpreter's own command line, too.
        ASSERT_TRUE(ScriptRunner::runInterpreter('"' + line + " 1>out.txt 2>&1\""));
        EXPECT_TRUE(reported(output(), "cwd=").isEmpty()) << qPrintable(line);
    }
}

// A chosen tool folder or calibration file whose name holds a backslash, and
// beside it decoys where reading that backslash as a separator would lead.
TEST_F(ScriptRunnerTest, aBackslashInAChosenNameStaysPartOfItAndNoDecoyRuns)
{
    // Each decoy appends its own path here. The file's existence shows that one ran, and its text
    // tells which.
    const QString marker = work.filePath("decoy-ran.txt");
    const auto placeDecoy = [&](const QString &relativePath) {
        writeText(work.filePath(relativePath), "#!/bin/sh\necho \"$0\" >> '" + marker.toUtf8() + "'\n");
        QFile::setPermissions(work.filePath(relativePath), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    struct ChosenCase {
        QString root;  // the tool folder exactly as chosen
        QString decoy; // where a separator reading of its backslashes lands
    };
    // On this system each root is one folder name that contains backslashes. Read as separators,
    // "x\..\decoy" would climb into "decoy" and "a\b" would lead to "b" inside "a". "trail\" also
    // puts two backslashes in a row once a tool path is appended.
    const ChosenCase cases[] = {
        {"trail\\", "trail"},
        {"x\\..\\decoy", "decoy"},
        {"a\\b", "a/b"},
    };
    for (const ChosenCase &c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        const QString root = work.filePath(c.root);
        // The chosen folder and its decoy get the same three tools, so a wrong turn would find a
        // program and run it, not just fail.
        for (const char *tool : {"drc-3.2.0/sample/drc.exe", "sox-14.3.2/sox.exe", "Rec_imp.win32/rec_impDS.exe"}) {
            placeRecorder(c.root + "/" + QLatin1String(tool));
            placeDecoy(c.decoy + "/" + QLatin1String(tool));
        }
        QDir().mkpath(root + "/ConvolverFilters");
        QDir().mkpath(work.filePath(c.decoy + "/ConvolverFilters"));
        writeText(root + "/drc-3.2.0/sample/LeftSpeaker44100SOFT.pcm", "filter");
        writeText(work.filePath(c.decoy + "/drc-3.2.0/sample/LeftSpeaker44100SOFT.pcm"), "decoy");
        writeText(work.filePath("trail\\.txt"), "calibration");
        writeText(work.filePath("trail/.txt"), "decoy calibration");

        const QString sample = root + R"(\drc-3.2.0\sample)";
        // Only the separators the program appended are turned: "a\b\drc-3.2.0\sample" becomes
        // "a\b/drc-3.2.0/sample". The calibration file has no such tail, so its name must come
        // back unchanged.
        EXPECT_EQ(ToolFolder::fileSystemPath(sample), root + "/drc-3.2.0/sample");
        EXPECT_EQ(ToolFolder::fileSystemPath(work.filePath("trail\\.txt")), work.filePath("trail\\.txt"));
        // One command holds both kinds of path: the calibration file keeps its backslash, while
        // the tail below the tool folder arrives with forward slashes.
        const QStringList lines{
            "cd /d " + *ScriptText::quotedForScript(sample),
            "drc.exe --MCPointsFile=" + *ScriptText::quotedForScript(work.filePath("trail\\.txt")) +
                " --PSPointsFile=" + *ScriptText::quotedForScript(sample + R"(\QuilletCustomizedPoints.txt)") +
                " soft44100.drc",
            "move /y LeftSpeaker44100SOFT.pcm " + *ScriptText::quotedForScript(root + R"(\ConvolverFilters)"),
        };
        ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("chosen.bat"), lines, QStringLiteral("out.txt")));
        const QString text = output();
        EXPECT_EQ(reported(text, "cwd="), QStringList{root + "/drc-3.2.0/sample"}) << qPrintable(text);
        EXPECT_EQ(
            reported(text, "arg="),
            QStringList({"--MCPointsFile=" + work.filePath("trail\\.txt"),
                         "--PSPointsFile=" + root + "/drc-3.2.0/sample/QuilletCustomizedPoints.txt", "soft44100.drc"}));
        // The move must take the filter from the chosen folder and leave it there. The decoy
        // folder holds a file of the same name, so its untouched text is checked too.
        EXPECT_EQ(readText(root + "/ConvolverFilters/LeftSpeaker44100SOFT.pcm"), "filter");
        EXPECT_EQ(readText(work.filePath(c.decoy + "/drc-3.2.0/sample/LeftSpeaker44100SOFT.pcm")), "decoy");

        // The same folder is now tried through the other two ways of starting a tool: an
        // interpreter line and a direct run.
        ASSERT_TRUE(ScriptRunner::runInterpreter(
            QStringLiteral(R"(""%1\Rec_imp.win32\rec_impDS.exe" -l 1>recImpOutput.txt 2>&1")").arg(root)));
        EXPECT_EQ(reported(output("recImpOutput.txt"), "arg="), QStringList{"-l"});
        // A direct run discards what the tool prints, so the recorder is told through this
        // variable to write its report to a file. It is unset right after, so that later tools
        // don't report there.
        qputenv("QUILLET_ARGUMENT_LOG", QFile::encodeName(work.filePath("sox.txt")));
        EXPECT_TRUE(ScriptRunner::runDirect(*ScriptText::quotedForDirectLine(root + R"(\sox-14.3.2\sox.exe)") + " -M " +
                                            *ScriptText::quotedForDirectLine(sample + R"(\Left.pcm)")));
        qunsetenv("QUILLET_ARGUMENT_LOG");
        EXPECT_EQ(reported(readText(work.filePath("sox.txt")), "arg="),
                  QStringList({"-M", root + "/drc-3.2.0/sample/Left.pcm"}));
        // Otherwise the next case could pass on the report of this one.
        QFile::remove(work.filePath("sox.txt"));
        EXPECT_FALSE(QFile::exists(marker)) << qPrintable(readText(marker));
    }
}

TEST_F(ScriptRunnerTest, interpreterLineRunsOneProgramWithItsRedirectionAndRefusesOtherForms)
{
    placeRecorder(QStringLiteral("R&D tools/Rec_imp.win32/rec_impDS"));
    const QString root = work.filePath("R&D tools");
    // The outer pair of quotes encloses the whole command, and the inner pair keeps the blank and
    // the "&" of "R&D tools" inside the program's path. The line asks for rec_impDS.exe although
    // the file has no ".exe".
    const QString listMode = QStringLiteral(R"(""%1\Rec_imp.win32\rec_impDS.exe" -l 1>recImpOutput.txt 2>&1")")
                                 .arg(*ScriptText::safeForInterpreterLine(root));
    ASSERT_TRUE(ScriptRunner::runInterpreter(listMode));
    const QString text = output("recImpOutput.txt");
    EXPECT_EQ(reported(text, "arg="), QStringList{"-l"}) << qPrintable(text);
    EXPECT_EQ(reported(text, "cwd="), QStringList{work.path()});
    EXPECT_TRUE(text.contains("on standard error"));

    const QString program = QStringLiteral(R"("%1\Rec_imp.win32\rec_impDS.exe")").arg(root);
    // Each line departs from the one accepted form, a single program followed by "1>file 2>&1": a
    // redirection is missing, reordered or spelled differently, a second command follows after "&"
    // or a line break, or a variable is used.
    const QString refused[] = {
        program + " -l 1>other.txt",          program + " -l 2>&1 1>other.txt",
        program + " -l >other.txt 2>&1",      program + " -l & " + program + " 1>other.txt 2>&1",
        program + " %TEMP% 1>other.txt 2>&1", program + " -l\n" + program + " 1>other.txt 2>&1",
    };
    for (const QString &line : refused) {
        ASSERT_TRUE(ScriptRunner::runInterpreter('"' + line + '"'));
        EXPECT_FALSE(QFile::exists(work.filePath("other.txt"))) << qPrintable(line);
    }
}

TEST_F(ScriptRunnerTest, wholeScriptRunsInAToolFolderNamedWithCmdsSpecialCharacters)
{
    // Unprotected, the "&" would start a second command, the "%" could open a variable, and the
    // blanks would split the path.
    const QString root = work.filePath("R&D 100% tools");
    placeRecorder(QStringLiteral("R&D 100% tools/drc-3.2.0/sample/drc.exe"));
    QDir(work.path()).mkpath("R&D 100% tools/ConvolverFilters");
    // The recorder makes no filter, so the file that the last line moves has to exist beforehand.
    writeText(root + "/drc-3.2.0/sample/LeftSpeaker44100SOFT.pcm", "filter");
    const QString sample = windowsStyle(root, QStringLiteral(R"(\drc-3.2.0\sample)"));
    // The order matters: the move names its source without a folder, so it finds the file only
    // after the cd into the sample folder.
    const QStringList lines{
        "cd /d " + *ScriptText::quotedForScript(sample),
        "drc.exe --PSPointsFile=" + *ScriptText::quotedForScript(sample + R"(\QuilletCustomizedPoints.txt)") +
            " --BCInFile=LeftSpeakerImpulseResponse44100.pcm --PSOutFile=LeftSpeaker44100SOFT.pcm soft44100.drc",
        "move /y LeftSpeaker44100SOFT.pcm " +
            *ScriptText::quotedForScript(windowsStyle(root, QStringLiteral(R"(\ConvolverFilters)"))),
    };
    ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("drcWrapperRunDRCLeftsoft_44100.bat"), lines,
                                        QStringLiteral("drcOutputLeft44100soft.txt")));

    const QString text = output("drcOutputLeft44100soft.txt");
    EXPECT_EQ(reported(text, "cwd="), QStringList{root + "/drc-3.2.0/sample"}) << qPrintable(text);
    EXPECT_EQ(reported(text, "arg="),
              QStringList({"--PSPointsFile=" + root + "/drc-3.2.0/sample/QuilletCustomizedPoints.txt",
                           "--BCInFile=LeftSpeakerImpulseResponse44100.pcm", "--PSOutFile=LeftSpeaker44100SOFT.pcm",
                           "soft44100.drc"}));
    EXPECT_EQ(readText(root + "/ConvolverFilters/LeftSpeaker44100SOFT.pcm"), "filter");
    // The percent sign is doubled only in the script's text; the folder and arguments reported
    // above hold it once.
    EXPECT_TRUE(readText(work.filePath("drcWrapperRunDRCLeftsoft_44100.bat")).contains("R&D 100%% tools"));
    EXPECT_FALSE(text.contains("Not run"));
}

TEST_F(ScriptRunnerTest, directRunTakesItsCommandLineAsItIsAndDiscardsTheOutput)
{
    placeRecorder(QStringLiteral("R&D 100%/sox-14.3.2/sox"));
    qputenv("QUILLET_ARGUMENT_LOG", QFile::encodeName(work.filePath("log.txt")));
    const QString root = work.filePath("R&D 100%");
    // No batch file is read here, so the "%" in the folder's name stays single and "&" has no
    // special meaning. The line first has its program unquoted; only its part from " -M" on is
    // kept for the run.
    const QString line = root + QStringLiteral(R"(\sox-14.3.2\sox.exe -M -r 44100 )") +
                         *ScriptText::quotedForDirectLine(root + R"(\ConvolverFilters\Left a.pcm)");
    // Unquoted, the folder's blank would split the program name.
    const QString quotedLine =
        *ScriptText::quotedForDirectLine(root + R"(\sox-14.3.2\sox.exe)") + line.mid(line.indexOf(" -M"));
    ASSERT_TRUE(ScriptRunner::runDirect(quotedLine));
    const QString log = readText(work.filePath("log.txt"));
    EXPECT_EQ(reported(log, "arg="), QStringList({"-M", "-r", "44100", root + "/ConvolverFilters/Left a.pcm"}));
    EXPECT_EQ(reported(log, "cwd="), QStringList{work.path()});
    // A program that can't be found makes the direct run return false.
    EXPECT_FALSE(ScriptRunner::runDirect(QStringLiteral(R"(C:\nowhere\sox.exe -M)")));
}

TEST_F(ScriptRunnerTest, aProgramRunTakesEachArgumentAsItIsAndGivesBackWhatTheToolSaid)
{
    placeRecorder(QStringLiteral("R&D 100%/sox-14.3.2/sox"));
    const QString root = work.filePath("R&D 100%");
    // Quotes, blanks and the interpreter's own characters reach the tool untouched.
    const QStringList arguments{"-V1", "a \"quoted\" name", "100%", "x & y", "back\\slash\\", QString()};
    QString said;
    ASSERT_TRUE(ScriptRunner::runProgram(root + QStringLiteral("\\sox-14.3.2\\sox.exe"), arguments, &said));
    // The arguments arrive as given, backslashes included, unlike the path arguments in script
    // lines, which get forward slashes. The null string counts as an argument too: it is reported
    // as an "arg=" line with nothing behind the key and compares equal to the empty string.
    EXPECT_EQ(reported(said, "arg="), arguments);
    EXPECT_EQ(reported(said, "cwd="), QStringList{work.path()});
    EXPECT_TRUE(said.contains("on standard error")) << said.toStdString();

    EXPECT_FALSE(ScriptRunner::runProgram(work.filePath("nowhere/sox.exe"), {}, &said));
    EXPECT_FALSE(said.isEmpty()) << "the reason stands in for the tool's words";
}

TEST_F(ScriptRunnerTest, runsOnSeveralThreadsAtOnceEachInItsOwnFolder)
{
    // The standard and the custom tab may run DRC at the same time.
    const QString recorder = '"' + placeRecorder(QStringLiteral("recorder")) + '"';
    const QStringList folders{work.filePath("left"), work.filePath("right")};
    // Sized before the threads start, so each of them writes just its own element and the list
    // never grows under them.
    QStringList outputs(folders.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < int(folders.size()); ++t) {
        QDir().mkpath(folders[t]);
        // `t` is captured by value because the loop changes it while the threads run. The rest is
        // shared by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            QStringList lines;
            for (int i = 0; i < 5; ++i)
                lines << "cd /d " + *ScriptText::quotedForScript(folders[t]) << recorder << "cd ..";
            // All threads share one working directory, so script and output need a name of their
            // own for each thread.
            const QString name = QStringLiteral("thread%1").arg(t);
            ScriptRunner::runScript(name + ".bat", lines, name + ".txt");
            outputs[t] = readText(work.filePath(name + ".txt"));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Each thread enters its folder five times and steps back out after each run. Five times its
    // own folder, and no other, shows that the scripts didn't move each other.
    for (int t = 0; t < int(folders.size()); ++t)
        EXPECT_EQ(reported(outputs[t], "cwd="), QStringList(5, folders[t])) << qPrintable(outputs[t]);
    EXPECT_EQ(QDir::currentPath(), work.path());
}

TEST_F(ScriptRunnerTest, aToolThatNeverEndsIsStoppedAtTheTimeLimit)
{
    const QString recorder = placeRecorder(QStringLiteral("stuck"));
    QProcess process;
    process.setProgram(recorder);
    process.setArguments({QStringLiteral("--wait-forever")});
    // The limit is 200 milliseconds. By the time the call returns the tool has to be stopped, not
    // just given up on.
    EXPECT_EQ(ToolProcess::startAndWait(process, 200), ToolProcess::Outcome::TimedOut);
    EXPECT_EQ(process.state(), QProcess::NotRunning);

    // The same limit through the interpreter: here the run returns false, unlike a refused line,
    // and the output names the tool that was stopped.
    CommandInterpreter interpreter(work.path(), 200);
    EXPECT_FALSE(interpreter.run(QStringLiteral("\"stuck.exe --wait-forever 1>out.txt 2>&1\"")));
    EXPECT_TRUE(output().contains("stuck.exe did not finish in time and was stopped."));
}

TEST_F(ScriptRunnerTest, closingTheProgramStopsAToolARunIsWaitingFor)
{
    const QString recorder = placeRecorder(QStringLiteral("stuck"));
    // The stop is for good, so it happens in a process of its own and the
    // other tests of this program can still start tools afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stopAndTryAgain = [&] {
        // -1 means that the run hasn't come back yet. The value is atomic because the worker sets
        // it while this thread polls it.
        std::atomic<int> outcome{-1};
        std::thread run([&] {
            QProcess process;
            process.setProgram(recorder);
            process.setArguments({QStringLiteral("--wait-forever")});
            outcome = static_cast<int>(ToolProcess::startAndWait(process, 60 * 1000));
        });
        // Wait until the child runs, then stop it as the program does on its way out.
        for (int i = 0; i < 500 && outcome == -1; ++i) {
            RunningTools::terminateAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // `outcome` is final only after the join, and destroying a thread that hasn't been joined
        // would end the process.
        run.join();
        QStringList problems;
        // Stopped while running, or refused if it started after the stop: never waited out.
        if (outcome == static_cast<int>(ToolProcess::Outcome::TimedOut))
            problems << QStringLiteral("the run waited its time limit out");

        // Once the program is on its way out no tool starts any more.
        QProcess late;
        late.setProgram(recorder);
        late.setArguments({QStringLiteral("--wait-forever")});
        // Both are checked: the call has to report that nothing was started, and the process
        // object must not be running.
        if (ToolProcess::startAndWait(late, 60 * 1000) != ToolProcess::Outcome::NotStarted ||
            late.state() != QProcess::NotRunning)
            problems << QStringLiteral("a tool started after the stop");
        std::fputs(qPrintable(problems.join(QLatin1Char('\n'))), stderr);
        // A death test fails if its statement returns, so the verdict leaves as an exit code: 0
        // without problems, 1 otherwise. The problems go to standard error first, where GoogleTest
        // picks them up for its failure message.
        std::exit(problems.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(stopAndTryAgain(), testing::ExitedWithCode(0), "");
}

#endif
