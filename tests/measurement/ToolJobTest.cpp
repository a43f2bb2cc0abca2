// A tool job's Cancel: the job's tools are asked to end, a tool that does
// not answer is ended a few seconds later, and the job starts no tool after.
#include "measurement/ToolJob.h"
#include "tools/ToolProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>

namespace {

class ShellJob : public ToolJob {
public:
    // Runs `script` with sh; after it, `afterwards` once more, which a
    // stopped job must refuse. Records both children's ends.
    void start(const QString &script)
    {
        launch(
            [this, script](const RunningTools::Group &) {
                QProcess shell;
                shell.setProgram(QStringLiteral("sh"));
                shell.setArguments({QStringLiteral("-c"), script});
                QObject::connect(&shell, &QProcess::started, [&] { pid.store(shell.processId()); });
                ToolProcess::startAndWait(shell);
                QProcess after;
                after.setProgram(QStringLiteral("true"));
                laterStarted.store(ToolProcess::startAndWait(after) != ToolProcess::Outcome::NotStarted);
            },
            [this] { ended = true; });
    }

    std::atomic<qint64> pid{0};
    std::atomic<bool> laterStarted{false};
    bool ended = false;
};

bool alive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

TEST(ToolJob, CancelAsksFirstAndEndsAToolThatDoesNotAnswer)
{
    int argc = 1;
    char name[] = "tool_job_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    struct Case {
        const char *what;
        const char *script;
        bool answersTheRequest;
    };
    const Case cases[] = {
        {"answers", "sleep 30", true},
        // The shell ignores the request; each short sleep ends on its own.
        {"ignores", "trap '' TERM; while :; do sleep 0.05; done", false},
    };
    for (const Case &c : cases) {
        ShellJob job;
        job.start(QString::fromLatin1(c.script));
        ASSERT_TRUE(QTest::qWaitFor([&] { return job.pid.load() > 0; }, 10 * 1000)) << c.what;
        const qint64 pid = job.pid.load();
        // Long enough for the shell to have set its trap.
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        job.cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return job.ended; }, 3 * ToolJob::cancelGraceMilliseconds)) << c.what;
        EXPECT_FALSE(job.isRunning()) << c.what;
        EXPECT_FALSE(alive(pid)) << c.what;
        EXPECT_FALSE(job.laterStarted.load()) << c.what << ": a stopped job starts no further tool";
        if (c.answersTheRequest)
            EXPECT_LT(clock.elapsed(), ToolJob::cancelGraceMilliseconds) << c.what << ": it was asked, not killed";
        else
            EXPECT_GE(clock.elapsed(), ToolJob::cancelGraceMilliseconds) << c.what << ": it had its time to answer";
    }
}
