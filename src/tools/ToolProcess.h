#pragma once

#include "RunningTools.h"

#include <QProcess>

// Starts a configured child and waits for its end, but never forever: a tool
// that hangs (a sound driver that never returns, DRC on absurd input) is
// killed after a time limit generous enough for the longest DRC run.
class ToolProcess {
public:
    enum class Outcome { Finished, NotStarted, TimedOut };

    static constexpr int defaultTimeLimitMilliseconds = 60 * 60 * 1000;

    // Starts `process` and enters it where Cancel (the thread's group) and
    // the end of the program can reach it, for as long as this lives. Every
    // tool Quillet starts goes through here, so none can outlive a Cancel.
    class Started {
    public:
        enum class How {
            running,
            notStarted,
            // It started, but a stop was asked for already: it was ended at
            // once, since a tool started now would outlive what waits for it.
            refused,
        };

        explicit Started(QProcess &process);
        ~Started();
        Started(const Started &) = delete;
        Started &operator=(const Started &) = delete;

        How how() const { return state; }
        // Ends the child at once; on Windows what it started goes with it.
        void end();

    private:
        QProcess &process;
        qint64 processId = 0;
        RunningTools::Group *group = nullptr;
        How state = How::notStarted;
    };

    // The child reads nothing: its standard input is the null device.
    static Outcome startAndWait(QProcess &process, int timeLimitMilliseconds = defaultTimeLimitMilliseconds);
};
