#pragma once

#include <QtGlobal>

#include <mutex>
#include <set>

// The children that filter runs and recordings are waiting for right now, so
// that closing the main window can stop them instead of leaving a DRC run
// writing into the tool folder after Quillet has gone.
class RunningTools {
public:
    // False once terminateAll() has run: the caller must stop that child itself.
    static bool add(qint64 processId);
    static void remove(qint64 processId);
    // Stops every registered child at once and refuses later ones; called on
    // the way out of the program.
    static void terminateAll();

    // The children of one filter run, so that run can be cancelled while
    // another one goes on.
    class Group {
    public:
        // False once terminate() has run.
        bool add(qint64 processId);
        void remove(qint64 processId);
        // Stops every child of the group at once and refuses later ones.
        void terminate();

    private:
        std::mutex mutex;
        std::set<qint64> ids;
        bool terminated = false;
    };

    // The group that tools started on this thread join (none by default).
    static void setThreadGroup(Group *group);
    static Group *threadGroup();
};
