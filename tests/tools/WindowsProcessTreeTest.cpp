// Windows only: the tools run under the real cmd.exe, which starts them as
// its own children. Ending a run must end the tool too, not only cmd.exe.
#include "ScopedWorkingDirectory.h"
#include "tools/RunningTools.h"
#include "tools/ScriptRunner.h"
#include "tools/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <tlhelp32.h>

namespace {

// The children of `parent`, or only those running `program` when one is named.
std::vector<DWORD> childrenOf(DWORD parent, const wchar_t *program = nullptr)
{
    std::vector<DWORD> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return children;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent &&
            (!program || _wcsicmp(entry.szExeFile, program) == 0))
            children.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
}

// The cmd.exe this test started and the tool it started in turn, the tool
// opened so that its end can be waited for; none after 30 s.
std::pair<DWORD, HANDLE> waitForTool()
{
    for (int i = 0; i < 300; ++i) {
        for (DWORD interpreter : childrenOf(GetCurrentProcessId(), L"cmd.exe")) {
            for (DWORD child : childrenOf(interpreter)) {
                if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, child))
                    return {interpreter, process};
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {0, nullptr};
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString nativeRecorder()
{
    return QDir::toNativeSeparators(QStringLiteral(QUILLET_ARGUMENT_RECORDER));
}

} // namespace

// Each way a run ends a tool that never finishes by itself: directly, at the
// time limit, by a cancelled run's group, and on the program's way out.
TEST(WindowsProcessTree, everyWayOfEndingARunEndsTheToolCmdStarted)
{
    struct Case {
        const char *how;
        std::function<void(qint64 interpreter, RunningTools::Group &group)> end;
        int timeLimit;
        bool timesOut;
    };
    const std::vector<Case> cases{
        {"endTree", [](qint64 id, RunningTools::Group &) { RunningTools::endTree(id); }, 120 * 1000, false},
        {"time limit", [](qint64, RunningTools::Group &) {}, 3000, true},
        {"group terminate", [](qint64, RunningTools::Group &group) { group.terminate(); }, 120 * 1000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        RunningTools::Group group;
        std::atomic<int> outcome{-1};
        std::thread run([&] {
            RunningTools::GroupScope scope(group);
            QProcess interpreter;
            interpreter.setProgram(QStringLiteral("cmd.exe"));
            interpreter.setNativeArguments(QStringLiteral("/c \"\"") + nativeRecorder() +
                                           QStringLiteral("\" --wait-forever\""));
            outcome = static_cast<int>(ToolProcess::startAndWait(interpreter, c.timeLimit));
        });
        const auto [interpreter, tool] = waitForTool();
        if (!tool) {
            group.terminate();
            run.join();
            FAIL() << "cmd.exe never started the tool";
        }
        c.end(interpreter, group);
        run.join();
        // Ended from outside, cmd.exe has simply finished as far as its waiter knows.
        EXPECT_EQ(outcome == static_cast<int>(ToolProcess::Outcome::TimedOut), c.timesOut);
        EXPECT_EQ(WaitForSingleObject(tool, 10 * 1000), WAIT_OBJECT_0) << "the tool outlived cmd.exe";
        CloseHandle(tool);
    }
}

// The script goes to the real cmd.exe in the console's code page, with its
// percent signs doubled, from a folder whose name cmd.exe treats specially.
TEST(WindowsProcessTree, aScriptRunsThroughCmdWithItsArgumentsAsWritten)
{
    ScopedWorkingDirectory work;
    const QString folder = QStringLiteral("R&D 100% (a)");
    ASSERT_TRUE(QDir(work.path()).mkpath(folder));
    const QStringList lines{QStringLiteral("cd \"") + folder + QLatin1Char('"'),
                            QLatin1Char('"') + nativeRecorder() +
                                QStringLiteral("\" plain \"two words\" back\\slash 50% \"C:\\x y\\z.pcm\"")};
    ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("run.bat"), lines, QStringLiteral("out.txt")));
    const QString text = readText(work.filePath(QStringLiteral("out.txt")));
    EXPECT_TRUE(text.contains(QStringLiteral("cwd=") + QDir::toNativeSeparators(work.filePath(folder))))
        << qPrintable(text);
    for (const char *argument : {"arg=plain", "arg=two words", "arg=back\\slash", "arg=50%", "arg=C:\\x y\\z.pcm"})
        EXPECT_TRUE(text.contains(QLatin1String(argument))) << argument << "\n" << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("on standard error")));
}

// A program run hands each argument over as it is, through Windows' own
// quoting rules rather than a command line Quillet writes, and gives back
// what the tool printed on both its outputs.
TEST(WindowsProcessTree, aProgramRunHandsOverEachArgumentAsItIs)
{
    ScopedWorkingDirectory work;
    const QStringList arguments{QStringLiteral("two words"), QStringLiteral("a \"quoted\" name"),
                                QStringLiteral("100% & ^x"), QStringLiteral("C:\\x y\\"), QString()};
    QString said;
    ASSERT_TRUE(ScriptRunner::runProgram(nativeRecorder(), arguments, &said));
    QStringList reported;
    for (QString line : said.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QStringLiteral("arg=")))
            reported << line.mid(4);
    }
    EXPECT_EQ(reported, arguments) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("on standard error")));
}
