/*
 * Extracts one sample number from a channel's output: the file is read whole under a size limit
 * and scanned line by line, and the last match is handed on only if it passes the digit test.
 */
#include "ImpulseCenter.h"
#include "tools/Diagnostics.h"

#include "tools/CheckedRead.h"

#include <QTextStream>

std::optional<QString> ImpulseCenter::parseResultsFile(const QString &outputName)
{
    const CheckedRead::Result read = CheckedRead::whole(outputName, CheckedRead::toolOutputLimit);
    if (!read.ok()) {
        Diagnostics::report(outputName + (read.problem == CheckedRead::Problem::missing
                                              ? QStringLiteral(" not found")
                                              : QStringLiteral(" cannot be read: ") + read.fault));
        return notFound;
    }
    QString center = notFound;
    QTextStream in(read.bytes);
    QString line;
    while (in.readLineInto(&line)) {
        if (!line.startsWith(linePrefix))
            continue;
        const qsizetype stop = line.indexOf(QLatin1Char('.'), linePrefix.size());
        // Ends the scan even when an earlier line gave a usable center, and the empty result stays
        // distinct from the notFound text.
        if (stop < 0) {
            Diagnostics::report(QStringLiteral("Impulse center line without a full stop in ") + outputName +
                                QStringLiteral(": ") + line);
            return std::nullopt;
        }
        center = line.mid(linePrefix.size(), stop - linePrefix.size());
    }
    // The notFound text itself fails the digit test, so no match and a malformed match end alike.
    return isSampleNumber(center) ? center : notFound;
}

bool ImpulseCenter::isSampleNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
