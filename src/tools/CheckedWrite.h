#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Puts a file in place only when every byte of it reached the disk. The bytes
// go to a temporary file beside the target, which replaces the target only
// once its own size proves it whole: a full disk or a size limit can cut a
// buffered file short while every write call reports success. On failure the
// older file of that name stays as it was and no temporary file is left.
class CheckedWrite {
public:
    // Nothing on success; otherwise the cause in plain words ("the disk is full").
    static std::optional<QString> replace(const QString &path, const QByteArray &bytes);

    // The cause for a failed write, in the words the status lines use.
    static QString plainCause(const QString &systemText);
};
