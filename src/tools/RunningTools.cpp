#include "RunningTools.h"

#include <mutex>
#include <set>

#ifdef Q_OS_WIN
#include <vector>
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <tlhelp32.h>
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

#ifdef Q_OS_WIN
// cmd.exe is the registered child there; the tool it runs is its child and
// would outlive a cmd.exe ended on its own.
void terminateTree(DWORD root)
{
    // cmd.exe first: ended after its tool, it would start the next line of
    // its script. Its handle stays open until the walk is done, so its id
    // cannot pass to a newcomer whose children would then be taken for its.
    HANDLE rootProcess = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, root);
    if (rootProcess) {
        TerminateProcess(rootProcess, 1);
        // Termination only begins here; the snapshot must not miss a child
        // started in the meantime.
        WaitForSingleObject(rootProcess, 1000);
    }
    // The snapshot is taken once cmd.exe has gone, so it holds every child
    // it started; a child keeps its parent's id after the parent has ended.
    std::vector<DWORD> order{root};
    if (HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0); snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (!Process32First(snapshot, &entry))
                break;
            do {
                if (entry.th32ParentProcessID == order[i] && entry.th32ProcessID != order[i])
                    order.push_back(entry.th32ProcessID);
            } while (Process32Next(snapshot, &entry));
        }
        CloseHandle(snapshot);
    }
    // Parents before their children, for the same reason as cmd.exe.
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, order[i])) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
    if (rootProcess)
        CloseHandle(rootProcess);
}
#endif

void stop(qint64 id, bool politely)
{
#ifdef Q_OS_WIN
    // Windows has no request a console tool could clean up after.
    Q_UNUSED(politely);
    terminateTree(static_cast<DWORD>(id));
#else
    ::kill(static_cast<pid_t>(id), politely ? SIGTERM : SIGKILL);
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
    if (processId > 0)
        registry().insert(processId);
    return true;
}

void RunningTools::remove(qint64 processId)
{
    std::lock_guard lock(registryMutex());
    registry().erase(processId);
}

void RunningTools::endTree(qint64 processId)
{
    if (processId > 0)
        stop(processId, false);
}

void RunningTools::terminateAll()
{
    std::lock_guard lock(registryMutex());
    for (qint64 id : registry())
        stop(id, false);
    registry().clear();
    terminated = true;
}

bool RunningTools::Group::add(qint64 processId)
{
    std::lock_guard lock(mutex);
    if (stopping)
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

void RunningTools::Group::askToEnd()
{
    endChildren(How::politely);
}

void RunningTools::Group::terminate()
{
    endChildren(How::forcibly);
}

void RunningTools::Group::endChildren(How how)
{
    std::lock_guard lock(mutex);
    stopping = true;
    for (qint64 id : ids)
        stop(id, how == How::politely);
    // A child asked politely stays a member until it has gone, so a later
    // forced stop still reaches it.
    if (how == How::forcibly)
        ids.clear();
}

bool RunningTools::Group::isStopping() const
{
    std::lock_guard lock(mutex);
    return stopping;
}

RunningTools::Group *RunningTools::threadGroup()
{
    return currentGroup;
}

RunningTools::GroupScope::GroupScope(Group &group) : previous(currentGroup)
{
    currentGroup = &group;
}

RunningTools::GroupScope::~GroupScope()
{
    currentGroup = previous;
}
