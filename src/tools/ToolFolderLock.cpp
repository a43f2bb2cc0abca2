#include "ToolFolderLock.h"

#include "ToolFolder.h"

#include <QDir>

ToolFolderLock::ToolFolderLock(const QString &toolFolderPath, Kind kind)
    : file(QDir(ToolFolder::fileSystemPath(toolFolderPath)).filePath(fileName(kind)))
{
    // A run can hold the folder for many minutes, so the lock never goes stale
    // by age; only the death of the process that holds it frees it.
    file.setStaleLockTime(0);
}

ToolFolderLock::Outcome ToolFolderLock::tryTake()
{
    if (file.isLocked() || file.tryLock(0))
        return Outcome::taken;
    return file.error() == QLockFile::LockFailedError ? Outcome::heldElsewhere : Outcome::unavailable;
}

void ToolFolderLock::release()
{
    file.unlock();
}

QString ToolFolderLock::fileName(Kind kind)
{
    return kind == Kind::work ? QStringLiteral("QuilletWork.lock") : QStringLiteral("QuilletSession.lock");
}
