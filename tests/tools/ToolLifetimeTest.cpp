/*
 * Tests what happens between processes when a Quillet ends, using a helper program that plays the
 * other Quillet. One test kills the helper while it runs a tool and watches the tool through /proc
 * and the files it writes. The other lets the helper hold a folder lock and tries to take the same
 * lock from this process, before and after the helper is gone. Other processes act in their own
 * time, so the tests wait on a line of output, a process's end or a polled condition.
 */
#include "tools/ToolFolderLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

// Tests the condition before the clock, so one that already holds succeeds without a wait.
// Otherwise it polls every 20 ms.
bool waitUntil(const std::function<bool()> &done, int milliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A missing file reads as empty, so callers can poll for one that is not written yet. Trimming
// drops the newline that echo adds.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Running, and not a zombie that no one has reaped yet.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain ")" or spaces, so the last ")"
    // is the one to go by. In "123 (sh) S 1" it is at index 7 and the state letter at 9.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

// The other Quillet holding a lock of `folder` until it is told to let go.
struct OtherQuillet {
    QProcess process;
    // Returns only after the helper has reported "held", so the lock is in place before the test
    // tries it.
    OtherQuillet(const QString &folder, const char *kind)
    {
        process.start(QUILLET_OTHER_QUILLET, {"hold", folder, kind});
        EXPECT_TRUE(process.waitForReadyRead(20000));
        EXPECT_EQ(process.readLine().trimmed(), "held");
    }
    ~OtherQuillet() { end(); }
    // The end of its input tells the helper to let go. Once it has stopped, by this call or by
    // kill(), calling again does nothing, so the destructor can always do so.
    void end()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        process.waitForFinished(20000);
    }
    void kill()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        // Waits until the process is really gone, as the test tries the lock straight afterwards.
        process.waitForFinished(20000);
    }
};

} // namespace

TEST(ToolLifetime, ToolsEndWithQuilletWhicheverWayItEnds)
{
    // SIGKILL cannot be caught, so in that round no code in Quillet can run to end the tool.
    for (const int signal : {SIGKILL, SIGTERM, SIGABRT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString pidFile = dir.filePath("tool.pid");
        const QString termFile = dir.filePath("tool.term");
        // Stands in for the recorder: told to end, it tidies up first.
        const QString script = QStringLiteral("trap 'echo term > \"%1\"; kill $s; exit 0' TERM; echo $$ > \"%2\"; "
                                              "sleep 300 & s=$!; wait $s")
                                   .arg(termFile, pidFile);
        // The shell would put off its trap until a foreground command ends. With sleep in the
        // background, the signal interrupts "wait" and the trap runs at once.
        QProcess quillet;
        quillet.start(QUILLET_OTHER_QUILLET, {"run", "/bin/sh", "-c", script});
        ASSERT_TRUE(quillet.waitForStarted(20000));
        // The script sets its trap before it writes the pid, so once the pid can be read the tool
        // is ready to be told to end.
        ASSERT_TRUE(waitUntil([&] { return !contents(pidFile).isEmpty(); }));
        const qint64 tool = contents(pidFile).toLongLong();
        ASSERT_TRUE(alive(tool));

        ::kill(static_cast<pid_t>(quillet.processId()), signal);
        ASSERT_TRUE(quillet.waitForFinished(20000));
        EXPECT_TRUE(waitUntil([&] { return !alive(tool); })) << "the tool outlived Quillet";
        EXPECT_TRUE(waitUntil([&] { return contents(termFile) == "term"; })) << "the tool was not asked to end first";
    }
}

TEST(ToolFolderLock, AnotherQuilletsClaimHoldsUntilItEndsOrDies)
{
    for (const auto kind : {ToolFolderLock::Kind::work, ToolFolderLock::Kind::session}) {
        const char *kindText = kind == ToolFolderLock::Kind::work ? "work" : "session";
        const struct {
            const char *name;
            std::function<void(OtherQuillet &)> end;
        } endings[] = {
            {"lets go", [](OtherQuillet &other) { other.end(); }},
            // A crash leaves the lock file behind; it is taken over.
            {"is killed", [](OtherQuillet &other) { other.kill(); }},
        };
        for (const auto &ending : endings) {
            SCOPED_TRACE(std::string(kindText) + ", " + ending.name);
            QTemporaryDir folder;
            ASSERT_TRUE(folder.isValid());
            OtherQuillet other(folder.path(), kindText);
            ToolFolderLock mine(folder.path(), kind);
            EXPECT_EQ(mine.tryTake(), ToolFolderLock::Outcome::heldElsewhere);
            ending.end(other);
            // The same object that was refused tries again, so a failed attempt must not spoil
            // later ones.
            EXPECT_EQ(mine.tryTake(), ToolFolderLock::Outcome::taken);
            mine.release();
        }
    }
    // The two kinds are apart: a window's session does not hold up a run.
    QTemporaryDir folder;
    OtherQuillet session(folder.path(), "session");
    EXPECT_EQ(ToolFolderLock(folder.path(), ToolFolderLock::Kind::work).tryTake(), ToolFolderLock::Outcome::taken);
    // A folder that takes no lock file is no claim by anyone.
    EXPECT_EQ(ToolFolderLock(folder.filePath("missing"), ToolFolderLock::Kind::work).tryTake(),
              ToolFolderLock::Outcome::unavailable);
}
