#pragma once

#include <QProcess>

// Starts a configured child and waits for its end, but never forever: a tool
// that hangs (a sound driver that never returns, DRC on absurd input) is
// killed after a time limit generous enough for the longest DRC run.
class ToolProcess {
public:
    enum class Outcome { Finished, NotStarted, TimedOut };

    static constexpr int defaultTimeLimitMilliseconds = 60 * 60 * 1000;

    // The child reads nothing: its standard input is the null device.
    static Outcome startAndWait(QProcess &process, int timeLimitMilliseconds = defaultTimeLimitMilliseconds);
};
