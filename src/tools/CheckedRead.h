#pragma once

#include <QByteArray>
#include <QString>

// Takes in a file Quillet reads whole (settings, calibration and target files,
// recordings, filters, the tools' output), but only a regular file, found by
// following links, and never more than a bound the caller names. A named pipe
// would block the open for good and a device such as /dev/zero never ends; both
// report a size of 0, so the reported size is never trusted: reading stops one
// byte past the bound.
class CheckedRead {
public:
    enum class Problem { none, missing, notAFile, unreadable, tooLarge };

    struct Result {
        QByteArray bytes;
        Problem problem = Problem::none;
        // The cause in plain words ("it is a named pipe, not a file"); empty on success.
        QString fault;
        bool ok() const { return problem == Problem::none; }
    };

    // The whole file at `path`, at most `largest` bytes of it.
    static Result whole(const QString &path, qint64 largest);

    // What a tool's captured output can reasonably hold; DRC's is a few kilobytes.
    static constexpr qint64 toolOutputLimit = 16 * 1024 * 1024;
};
