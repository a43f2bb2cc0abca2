#pragma once

class QProcess;

// Ties every tool Quillet starts to Quillet's own life, so that no DRC, SoX
// or recorder goes on writing into the tool folder after Quillet has gone,
// however it went (closed, crashed, killed).
//
// Linux: the child asks the kernel for SIGTERM when its parent goes, so the
// recorder can still remove its partial file. The kernel counts the thread
// that started the child as its parent, not the process: Quillet starts a
// tool on the thread that waits for it and never lets that thread end before
// the tool (the wait ends only once the tool has, or has been killed), so
// the signal comes only when Quillet itself ends. Windows: every tool joins
// one job object that kills its processes when Quillet's handle to it closes,
// which the system does when Quillet ends.
class ToolLifetime {
public:
    // Starts `process` as QProcess::start() would, tied to Quillet's life.
    static void start(QProcess &process);
};
