#pragma once

#include <QtGlobal>
#include <mutex>
#include <set>

// Lets a user stop one job of outside tools (a recording and every program
// its script starts) without touching the tools of other jobs. The thread
// that runs the job holds a Scope; every child that thread starts belongs to
// the stop while it runs, and a script run under it starts no further line
// once the stop is requested.
class ToolStop {
public:
    ToolStop() = default;
    ToolStop(const ToolStop &) = delete;
    ToolStop &operator=(const ToolStop &) = delete;

    // Asks the job's running children to end: a termination request they can
    // clean up after (the recorder removes its partial file). Later children
    // are refused.
    void request();
    // Ends the children that did not answer request() in time.
    void force();
    bool requested() const;

    class Scope {
    public:
        explicit Scope(ToolStop &stop);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        ToolStop *previous;
    };

    // The stop of the calling thread's job, if it runs one.
    static ToolStop *current();

    // For the process registry: false when the stop was requested already,
    // so the caller must end that child at once.
    bool adopt(qint64 processId);
    void release(qint64 processId);

private:
    enum class How { politely, forcibly };
    void endChildren(How how);

    mutable std::mutex mutex;
    bool stopRequested = false;
    std::set<qint64> children;
};
