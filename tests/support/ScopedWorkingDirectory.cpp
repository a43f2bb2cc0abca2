/*
 * Records the old working directory before switching, and switches back before the member's own
 * destructor removes the temporary folder.
 */
#include "ScopedWorkingDirectory.h"

#include <QDir>

ScopedWorkingDirectory::ScopedWorkingDirectory() : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
}

ScopedWorkingDirectory::~ScopedWorkingDirectory()
{
    QDir::setCurrent(previous);
}

QString ScopedWorkingDirectory::path() const
{
    return dir.path();
}

QString ScopedWorkingDirectory::filePath(const QString &name) const
{
    return dir.filePath(name);
}
