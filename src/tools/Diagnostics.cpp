#include "Diagnostics.h"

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

} // namespace

void Diagnostics::report(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::lock_guard lock(channelMutex());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    if (channelSink())
        channelSink()(line);
}

void Diagnostics::setSink(Sink sink)
{
    std::lock_guard lock(channelMutex());
    channelSink() = std::move(sink);
}
