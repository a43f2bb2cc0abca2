#pragma once

#include <QString>
#include <QTemporaryDir>

// Moves the process into a fresh temporary folder for the life of the object,
// so tests that read or write files in the working directory never meet each
// other's leftovers.
class ScopedWorkingDirectory {
public:
    ScopedWorkingDirectory();
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory &) = delete;
    ScopedWorkingDirectory &operator=(const ScopedWorkingDirectory &) = delete;

    QString path() const;
    QString filePath(const QString &name) const;

private:
    QString previous;
    QTemporaryDir dir;
};
