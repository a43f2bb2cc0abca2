// Scripts are written into the working directory, and that folder can be
// full. Each case fills a real file system (a small tmpfs in a mount
// namespace of the test's own) or limits the file size, then checks that the
// run says why it stopped and leaves no half-written script behind.
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "engine/DrcProcessor.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#ifdef Q_OS_LINUX

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Makes `folder` a 4 KiB tmpfs visible to this process only, then fills it.
bool mountFullFolder(const QString &folder)
{
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    QDir().mkpath(folder);
    if (mount("quillet-full", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4k") != 0)
        return false;
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    return true;
}

// Whether this machine lets a test mount its own file systems at all.
bool canMountFullFolder()
{
    const QString probe = QDir::temp().filePath(QStringLiteral("quillet-mount-probe-%1").arg(getpid()));
    const pid_t child = fork();
    if (child == 0)
        _exit(mountFullFolder(probe) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    QDir(probe).removeRecursively();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Everything in `folder` except the filler.
QStringList leftovers(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.removeAll(QStringLiteral("filler"));
    return names;
}

enum class Limit { fullFileSystem, fileSizeLimit };

struct Case {
    const char *name;
    Limit limit;
    const char *reason;
};

const Case cases[] = {
    {"full file system", Limit::fullFileSystem, "No space left on device"},
    {"file size limit", Limit::fileSizeLimit, "only part of it could be written"},
};

// Applies the case's limit to the working directory `folder` in the current
// (child) process; false when the limit could not be set up.
bool applyLimit(Limit limit, const QString &folder)
{
    if (limit == Limit::fullFileSystem) {
        if (!mountFullFolder(folder))
            return false;
    } else {
        QDir().mkpath(folder);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny{};
        if (getrlimit(RLIMIT_FSIZE, &tiny) != 0)
            return false;
        tiny.rlim_cur = 16;
        if (setrlimit(RLIMIT_FSIZE, &tiny) != 0)
            return false;
    }
    return QDir::setCurrent(folder);
}

// Runs `body` in a child process with the limit in place; the child prints
// its problems and its exit code says whether there were any.
void inChild(const Case &c, const QString &folder, const std::function<QStringList()> &body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&] {
        if (!applyLimit(c.limit, folder)) {
            std::fputs("the limit could not be set up", stderr);
            std::exit(1);
        }
        const QStringList problems = body();
        // The report itself must not meet the limit.
        rlimit any{};
        getrlimit(RLIMIT_FSIZE, &any);
        any.rlim_cur = any.rlim_max;
        setrlimit(RLIMIT_FSIZE, &any);
        std::fputs(qPrintable(problems.join(QLatin1Char('\n'))), stderr);
        std::exit(problems.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

class FullDiskTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (GetParam().limit == Limit::fullFileSystem && !canMountFullFolder())
            GTEST_SKIP() << "this machine lets no test mount a file system of its own";
    }
    ScopedWorkingDirectory work;
};

} // namespace

TEST_P(FullDiskTest, aScriptThatCannotBeWrittenIsNotLeftBehindAndTheReasonIsGiven)
{
    const Case &c = GetParam();
    const QString folder = work.filePath(QStringLiteral("scripts"));
    inChild(c, folder, [&] {
        QStringList problems;
        QString failure;
        const QString name = QStringLiteral("drcWrapperRunDRCLeftsoft_44100.bat");
        const QStringList lines(40, QStringLiteral("echo a line long enough to pass any small limit"));
        if (ScriptRunner::runScript(name, lines, QStringLiteral("out.txt"), &failure))
            problems << QStringLiteral("the run was reported as done");
        const QString expected = QStringLiteral("could not write ") + name + QStringLiteral(": ") + c.reason;
        if (failure != expected)
            problems << QStringLiteral("reason \"%1\", expected \"%2\"").arg(failure, expected);
        if (!leftovers(folder).isEmpty())
            problems << QStringLiteral("left behind: ") + leftovers(folder).join(QLatin1Char(' '));
        return problems;
    });
}

// Only a full file system here: a file size limit would stop the run's
// other files before its script.
TEST(FullDisk, theFilterRunsStatusNamesTheScriptAndTheReason)
{
    if (!canMountFullFolder())
        GTEST_SKIP() << "this machine lets no test mount a file system of its own";
    const Case &c = cases[0];
    ScopedWorkingDirectory work;
    FakeToolFolder tools;
    tools.recordImpulses(QStringLiteral("44100"));
    Options options;
    tools.useIn(options);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    const QString folder = work.filePath(QStringLiteral("scripts"));
    inChild(c, folder, [&] {
        QStringList problems;
        RecordingListener listener({FilterType::soft});
        DrcProcessor(options, listener, QStringLiteral("44100")).run();
        const QString expected = QStringLiteral("soft 44100: could not write drcWrapperRunDRCLeftsoft_44100.bat: ") +
                                 QString::fromLatin1(c.reason);
        if (!listener.lastStatus().contains(expected))
            problems << QStringLiteral("status \"%1\" lacks \"%2\"").arg(listener.lastStatus(), expected);
        if (!tools.calls().empty())
            problems << QStringLiteral("a tool ran");
        if (!leftovers(folder).isEmpty())
            problems << QStringLiteral("left behind: ") + leftovers(folder).join(QLatin1Char(' '));
        return problems;
    });
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDiskTest, testing::ValuesIn(cases), [](const testing::TestParamInfo<Case> &info) {
    return info.param.limit == Limit::fullFileSystem ? "fullFileSystem" : "fileSizeLimit";
});

#endif
