#include "SampleFiles.h"

#include "tools/CheckedRead.h"

#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>

namespace {
// Recordings longer than this are no impulse response Quillet made, and would
// only eat memory; a filter run never takes in more either.
constexpr std::size_t longestSamples = std::size_t{1} << 24;

constexpr quint16 formatFloat = 3;
constexpr quint16 formatExtensible = 0xFFFE;

// Room for a WAV file's header chunks besides its samples.
constexpr qint64 headerAllowance = 1 << 20;

// `tooLarge` says what is wrong with a file above `largest` bytes, which is
// turned away before a byte of it is read: a mistaken multi-gigabyte file in
// the tool folder must not fill the memory.
QString readAll(const QString &path, QByteArray &bytes, qint64 largest, const std::function<QString(qint64)> &tooLarge)
{
    CheckedRead::Result read = CheckedRead::whole(path, largest);
    if (read.problem == CheckedRead::Problem::tooLarge)
        return tooLarge(QFileInfo(path).size());
    if (!read.ok())
        return read.fault;
    bytes = std::move(read.bytes);
    return {};
}

float floatAt(const char *data)
{
    return qFromLittleEndian<float>(data);
}

quint16 u16At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QString samplesText(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 sample") : QStringLiteral("%1 samples").arg(count);
}
} // namespace

std::size_t SampleFiles::shortestImpulse(int rate)
{
    return static_cast<std::size_t>(rate) / 10;
}

SampleFiles::Mono SampleFiles::readImpulse(const QString &path, int rate)
{
    Mono result;
    QByteArray bytes;
    result.fault = readAll(path, bytes, static_cast<qint64>(longestSamples) * 4, [](qint64 size) {
        return QStringLiteral("too long for an impulse response: %1")
            .arg(samplesText(static_cast<std::size_t>(size / 4)));
    });
    if (!result.ok())
        return result;
    if (bytes.isEmpty()) {
        result.fault = QStringLiteral("the file is empty");
        return result;
    }
    if (bytes.size() % 4 != 0) {
        result.fault = QStringLiteral("cut off in the middle of a sample (%1 bytes)").arg(bytes.size());
        return result;
    }
    const auto count = static_cast<std::size_t>(bytes.size() / 4);
    if (count < shortestImpulse(rate)) {
        result.fault = QStringLiteral("too short for an impulse response: %1, at least %2 at %3 Hz")
                           .arg(samplesText(count))
                           .arg(shortestImpulse(rate))
                           .arg(rate);
        return result;
    }
    result.samples.resize(count);
    double peak = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = floatAt(bytes.constData() + 4 * i);
        if (!std::isfinite(value)) {
            result.fault = QStringLiteral("sample %1 is not a number").arg(i);
            result.samples.clear();
            return result;
        }
        result.samples[i] = value;
        peak = std::max(peak, std::abs(value));
        energy += value * value;
    }
    const double rms = std::sqrt(energy / static_cast<double>(count));
    if (peak == 0.0 || peak < clearPeakRatio * rms) {
        result.fault = peak == 0.0 ? QStringLiteral("no clear peak: every sample is zero")
                                   : QStringLiteral("no clear peak: the loudest sample is only %1 times the average "
                                                    "level; this looks like noise, not an impulse response")
                                         .arg(peak / rms, 0, 'f', 1);
        result.samples.clear();
    }
    return result;
}

namespace {

// A WAV file's "fmt " chunk, as far as a filter needs it.
struct WavFormat {
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
};

// The samples of a "data" chunk of `size` bytes at `body`, or the fault.
SampleFiles::Stereo readStereoData(const QByteArray &bytes, qsizetype body, quint32 size, const WavFormat &wav,
                                   int rate)
{
    SampleFiles::Stereo result;
    if (wav.format != formatFloat || wav.bits != 32) {
        result.fault = QStringLiteral("%1-bit %2 samples, not 32-bit float")
                           .arg(wav.bits)
                           .arg(wav.format == formatFloat ? QStringLiteral("float") : QStringLiteral("integer"));
        return result;
    }
    if (wav.channels != 2) {
        result.fault = QStringLiteral("%1 channel%2, not 2").arg(wav.channels).arg(wav.channels == 1 ? "" : "s");
        return result;
    }
    if (wav.rate != static_cast<quint32>(rate)) {
        result.fault = QStringLiteral("sampled at %1 Hz, not %2 Hz").arg(wav.rate).arg(rate);
        return result;
    }
    const qsizetype present = bytes.size() - body;
    if (static_cast<qint64>(size) > present || size % 8 != 0) {
        result.fault = QStringLiteral("cut off: %1 of its %2 bytes of samples are there")
                           .arg(std::min<qint64>(present, size))
                           .arg(size);
        return result;
    }
    const std::size_t frames = size / 8;
    if (frames == 0) {
        result.fault = QStringLiteral("it holds no samples");
        return result;
    }
    if (frames > longestSamples) {
        result.fault = QStringLiteral("too long for a filter: %1 per channel").arg(samplesText(frames));
        return result;
    }
    result.left.resize(frames);
    result.right.resize(frames);
    const char *data = bytes.constData() + body;
    for (std::size_t i = 0; i < frames; ++i) {
        const double left = floatAt(data + 8 * i);
        const double right = floatAt(data + 8 * i + 4);
        if (!std::isfinite(left) || !std::isfinite(right)) {
            result.fault = QStringLiteral("sample %1 is not a number").arg(i);
            result.left.clear();
            result.right.clear();
            return result;
        }
        result.left[i] = left;
        result.right[i] = right;
    }
    return result;
}

} // namespace

SampleFiles::Stereo SampleFiles::readStereoFilter(const QString &path, int rate)
{
    Stereo result;
    QByteArray bytes;
    result.fault = readAll(path, bytes, static_cast<qint64>(longestSamples) * 8 + headerAllowance,
                           [](qint64 size) { return QStringLiteral("too large for a filter: %1 MB").arg(size >> 20); });
    if (!result.ok())
        return result;
    if (bytes.isEmpty()) {
        result.fault = QStringLiteral("the file is empty");
        return result;
    }
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        result.fault = QStringLiteral("not a WAV file");
        return result;
    }
    bool haveFormat = false;
    WavFormat wav;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32At(bytes, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > bytes.size()) {
                result.fault = QStringLiteral("cut off in its format header");
                return result;
            }
            wav.format = u16At(bytes, body);
            wav.channels = u16At(bytes, body + 2);
            wav.rate = u32At(bytes, body + 4);
            wav.bits = u16At(bytes, body + 14);
            // The extensible header carries the real format in its sub-format's first two bytes.
            if (wav.format == formatExtensible && size >= 26 && body + 26 <= bytes.size())
                wav.format = u16At(bytes, body + 24);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                result.fault = QStringLiteral("not a WAV file (no format header before the samples)");
                return result;
            }
            return readStereoData(bytes, body, size, wav, rate);
        }
        // Chunks are padded to an even length.
        at = body + static_cast<qsizetype>(size) + (size & 1U);
    }
    result.fault =
        haveFormat ? QStringLiteral("cut off before its samples") : QStringLiteral("not a WAV file (no format header)");
    return result;
}
