#pragma once

#include <QLockFile>
#include <QString>

// A claim on a tool folder that other Quillet processes see: a lock file in
// the folder itself. One that a killed Quillet left behind is taken over, so a
// crash never blocks the folder.
class ToolFolderLock {
public:
    enum class Kind {
        // Held while a filter run or a recording writes in the folder.
        work,
        // Held by the window for as long as it has the folder open, only so
        // that a second window on it can say so.
        session,
    };

    ToolFolderLock(const QString &toolFolderPath, Kind kind);
    ToolFolderLock(const ToolFolderLock &) = delete;
    ToolFolderLock &operator=(const ToolFolderLock &) = delete;

    enum class Outcome { taken, heldElsewhere, unavailable };
    // Never waits. `unavailable` is a folder that takes no lock file (missing,
    // read-only): whatever writes there fails on its own, in its own words.
    Outcome tryTake();
    void release();

    static QString fileName(Kind kind);

private:
    QLockFile file;
};
