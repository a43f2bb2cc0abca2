/*
 * Ends the child processes of one job and turns new ones away once a stop was requested. Scope
 * sets a thread-local pointer that tells which stop the running thread works under, and adopt()
 * and release() keep the set of ids that request() and force() go through. One mutex guards both
 * flag and set, so a child is either in the set when the ending starts or refused by adopt().
 */
#include "ToolStop.h"

#ifdef Q_OS_WIN
#include <tlhelp32.h>
#include <vector>
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

namespace {

thread_local ToolStop *threadStop = nullptr;

#ifdef Q_OS_WIN
// cmd.exe is the registered child there; the recorder it runs is its child
// and would outlive a cmd.exe ended on its own.
void terminateTree(DWORD root)
{
    // The list grows while it is walked: root 10 with child 20 and grandchild 30 becomes 10, 20,
    // 30, and is ended from the back.
    std::vector<DWORD> order{root};
    if (HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0); snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (!Process32First(snapshot, &entry))
                break;
            do {
                // An entry naming itself as its parent would otherwise be appended without end.
                if (entry.th32ParentProcessID == order[i] && entry.th32ProcessID != order[i])
                    order.push_back(entry.th32ProcessID);
            } while (Process32Next(snapshot, &entry));
        }
        CloseHandle(snapshot);
    }
    // The deepest first, so no parent starts the next line of its script.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, *it)) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
}
#endif

} // namespace

void ToolStop::request()
{
    endChildren(How::politely);
}

void ToolStop::force()
{
    endChildren(How::forcibly);
}

void ToolStop::endChildren(How how)
{
    std::lock_guard lock(mutex);
    stopRequested = true;
    for (qint64 id : children) {
#ifdef Q_OS_WIN
        Q_UNUSED(how);
        terminateTree(static_cast<DWORD>(id));
#else
        ::kill(static_cast<pid_t>(id), how == How::politely ? SIGTERM : SIGKILL);
#endif
    }
}

bool ToolStop::requested() const
{
    std::lock_guard lock(mutex);
    return stopRequested;
}

// Keeping the earlier pointer lets scopes nest: the inner one's end restores the outer stop.
ToolStop::Scope::Scope(ToolStop &stop) : previous(threadStop)
{
    threadStop = &stop;
}

ToolStop::Scope::~Scope()
{
    threadStop = previous;
}

ToolStop *ToolStop::current()
{
    return threadStop;
}

bool ToolStop::adopt(qint64 processId)
{
    std::lock_guard lock(mutex);
    if (stopRequested)
        return false;
    children.insert(processId);
    return true;
}

void ToolStop::release(qint64 processId)
{
    std::lock_guard lock(mutex);
    children.erase(processId);
}
