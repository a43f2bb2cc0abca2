/*
 * Supplies the two sides of a memory decision: what the operating system reports as available,
 * asked afresh on each call, and a fixed estimate of what one DRC run needs.
 */
#include "MemoryBudget.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

std::optional<qint64> MemoryBudget::availableBytes()
{
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status;
    // Windows requires the structure's size to be set before the call, which fails otherwise.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return std::nullopt;
    return static_cast<qint64>(status.ullAvailPhys);
#else
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        if (ok)
            return kib * 1024;
    }
    return std::nullopt;
#endif
}

qint64 MemoryBudget::drcPeakBytes(const QString &rate)
{
    constexpr qint64 mib = 1024 * 1024;
    // 48000 itself still takes the smaller figure, as does text that is no number, since toInt()
    // then gives 0.
    return rate.toInt() > 48000 ? 640 * mib : 320 * mib;
}
