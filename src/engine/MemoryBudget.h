#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// How many DRC runs fit in memory at once. DRC holds its whole filter
// pipeline in memory, and a machine pushed into swap would run the pair of
// channels slower than one after the other.
class MemoryBudget {
public:
    // Memory the system can give without swapping: MemAvailable on Linux,
    // the available physical memory on Windows. None where unknown.
    static std::optional<qint64> availableBytes();
    // DRC's peak resident memory for one channel at `rate`, with a margin.
    // Measured with DRC 3.2.3 on all five types: 264 MiB at 44100 and 48000,
    // 525 MiB at 88200 and 96000, the same for every type within 0.1 %, since
    // DRC sizes its buffers by the rate's windows.
    static qint64 drcPeakBytes(const QString &rate);
    // Left free beside the DRC runs for Quillet, SoX and the rest of the desktop.
    static constexpr qint64 headroomBytes = 512LL * 1024 * 1024;
};
