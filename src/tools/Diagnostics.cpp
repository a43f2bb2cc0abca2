/*
 * Writes diagnostic lines to stderr and passes each on to an optional sink, with one mutex
 * guarding both.
 */
#include "Diagnostics.h"

#include <QStringList>
#include <cstdio>
#include <mutex>

namespace {

std::mutex &channelMutex()
{
    static std::mutex mutex;
    return mutex;
}

Diagnostics::Sink &channelSink()
{
    static Diagnostics::Sink sink;
    return sink;
}

void reportLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLocal8Bit() + '\n';
    // Held through the sink calls too, so reports from several threads do not mix. The mutex is
    // not recursive: a sink must not call report() or setSink() itself.
    std::lock_guard lock(channelMutex());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    if (channelSink())
        for (const QString &line : lines)
            channelSink()(line);
}

} // namespace

void Diagnostics::report(const QString &line)
{
    reportLines(QStringList{line});
}

void Diagnostics::report(const QString &line, const QString &detail)
{
    reportLines(QStringList{line, detail});
}

void Diagnostics::setSink(Sink sink)
{
    std::lock_guard lock(channelMutex());
    channelSink() = std::move(sink);
}
