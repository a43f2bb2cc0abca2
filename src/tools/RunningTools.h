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
    // Ends one child at once. On Windows that child is cmd.exe, so the tool
    // it started is ended with it instead of outliving it.
    static void endTree(qint64 processId);

    // The children of one job (a filter run, a recording with every program
    // its script starts), so that job can be stopped while others go on.
    // Once a stop is asked for, later children are refused and a script run
    // under the group starts no further line.
    class Group {
    public:
        Group() = default;
        Group(const Group &) = delete;
        Group &operator=(const Group &) = delete;

        // False once a stop was asked for: the caller must end that child at once.
        bool add(qint64 processId);
        void remove(qint64 processId);
        // A termination request the children can clean up after (the recorder
        // removes its partial file).
        void askToEnd();
        // Ends every child at once.
        void terminate();
        bool isStopping() const;

    private:
        enum class How { politely, forcibly };
        void endChildren(How how);

        mutable std::mutex mutex;
        std::set<qint64> ids;
        bool stopping = false;
    };

    // The group that tools started on this thread join (none by default;
    // a GroupScope sets it).
    static Group *threadGroup();

    // Joins the calling thread to `group` for the scope's lifetime.
    class GroupScope {
    public:
        explicit GroupScope(Group &group);
        ~GroupScope();
        GroupScope(const GroupScope &) = delete;
        GroupScope &operator=(const GroupScope &) = delete;

    private:
        Group *previous;
    };
};
