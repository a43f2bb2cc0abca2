#include "CheckedWrite.h"

#include <QSaveFile>

std::optional<QString> CheckedWrite::replace(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return plainCause(file.errorString());
    const bool whole = file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError &&
                       file.size() == bytes.size();
    if (!whole) {
        // A write cut short with no reason given (Qt says "Unknown error" for
        // a short write) is a full disk or a size limit.
        const bool reasonGiven =
            file.error() != QFileDevice::NoError && file.errorString() != QLatin1String("Unknown error");
        const QString cause = reasonGiven ? plainCause(file.errorString()) : QStringLiteral("the disk is full");
        file.cancelWriting();
        file.commit(); // discards the temporary file
        return cause;
    }
    if (!file.commit())
        return plainCause(file.errorString());
    return std::nullopt;
}

QString CheckedWrite::plainCause(const QString &systemText)
{
    // Both a full disk and a file-size limit mean the same to the user: the
    // file did not fit.
    if (systemText.contains(QLatin1String("No space left"), Qt::CaseInsensitive) ||
        systemText.contains(QLatin1String("File too large"), Qt::CaseInsensitive) ||
        systemText.contains(QLatin1String("not enough space"), Qt::CaseInsensitive))
        return QStringLiteral("the disk is full");
    return systemText;
}
