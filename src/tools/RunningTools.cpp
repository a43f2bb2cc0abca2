#include "RunningTools.h"

#include "ToolStop.h"

#include <mutex>
#include <set>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

namespace {

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool terminated = false;
thread_local RunningTools::Group *currentGroup = nullptr;

void stop(qint64 id)
{
#ifdef Q_OS_WIN
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
#else
    ::kill(static_cast<pid_t>(id), SIGKILL);
#endif
}

std::set<qint64> &registry()
{
    static std::set<qint64> ids;
    return ids;
}

} // namespace

bool RunningTools::add(qint64 processId)
{
    std::lock_guard lock(registryMutex());
    if (terminated)
        return false;
    // A child started for a job the user has just stopped must not run on.
    if (ToolStop *stop = ToolStop::current(); stop && processId > 0 && !stop->adopt(processId))
        return false;
    if (processId > 0)
        registry().insert(processId);
    return true;
}

void RunningTools::remove(qint64 processId)
{
    std::lock_guard lock(registryMutex());
    registry().erase(processId);
    if (ToolStop *stop = ToolStop::current())
        stop->release(processId);
}

void RunningTools::terminateAll()
{
    std::lock_guard lock(registryMutex());
    for (qint64 id : registry())
        stop(id);
    registry().clear();
    terminated = true;
}

bool RunningTools::Group::add(qint64 processId)
{
    std::lock_guard lock(mutex);
    if (terminated)
        return false;
    if (processId > 0)
        ids.insert(processId);
    return true;
}

void RunningTools::Group::remove(qint64 processId)
{
    std::lock_guard lock(mutex);
    ids.erase(processId);
}

void RunningTools::Group::terminate()
{
    std::lock_guard lock(mutex);
    for (qint64 id : ids)
        stop(id);
    ids.clear();
    terminated = true;
}

void RunningTools::setThreadGroup(Group *group)
{
    currentGroup = group;
}

RunningTools::Group *RunningTools::threadGroup()
{
    return currentGroup;
}
