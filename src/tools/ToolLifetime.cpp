#include "ToolLifetime.h"

#include <QProcess>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

#if defined(Q_OS_WIN)
namespace {

// One job for the life of the process; the handle is never closed by hand.
HANDLE toolJob()
{
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
                CloseHandle(made);
                made = nullptr;
            }
        }
        return made;
    }();
    return job;
}

} // namespace
#endif

void ToolLifetime::start(QProcess &process)
{
#if defined(Q_OS_LINUX)
    const pid_t quillet = getpid();
    const auto earlier = process.childProcessModifier();
    process.setChildProcessModifier([earlier, quillet] {
        if (earlier)
            earlier();
        // Only async-signal-safe calls here: this runs between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Quillet may have ended before the request was made.
        if (getppid() != quillet)
            _exit(127);
    });
    process.start();
#elif defined(Q_OS_WIN)
    process.start();
    // cmd.exe needs some milliseconds to read its script, so it joins the job
    // before it can start a tool, which then belongs to the job as well.
    const HANDLE job = toolJob();
    if (job && process.processId() != 0) {
        if (HANDLE child =
                OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()))) {
            AssignProcessToJobObject(job, child);
            CloseHandle(child);
        }
    }
#else
    process.start();
#endif
}
