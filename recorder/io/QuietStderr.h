#pragma once

// Sends the process's error output to the null device while it lives, for
// calls into sound libraries that print noise there. Does nothing on Windows.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int saved_ = -1;
};
