#include "SampleFiles.h"

#include "tools/CheckedRead.h"
#include "tools/WavReader.h"

#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>

namespace {
// Recordings longer than this are no impulse response Quillet made, and would
// only eat memory; a filter run never takes in more either.
constexpr std::size_t longestSamples = std::size_t{1} << 24;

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

QString samplesText(std::size_t count)
{
    return WavReader::samplesText(count);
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
    result = rawSamples(bytes);
    if (result.ok())
        result.fault = impulseFault(result.samples, rate);
    if (!result.ok())
        result.samples.clear();
    return result;
}

SampleFiles::Mono SampleFiles::rawSamples(const QByteArray &bytes)
{
    Mono result;
    if (bytes.isEmpty()) {
        result.fault = QStringLiteral("the file is empty");
        return result;
    }
    if (bytes.size() % 4 != 0) {
        result.fault = QStringLiteral("cut off in the middle of a sample (%1 bytes)").arg(bytes.size());
        return result;
    }
    result.samples.resize(static_cast<std::size_t>(bytes.size() / 4));
    for (std::size_t i = 0; i < result.samples.size(); ++i)
        result.samples[i] = floatAt(bytes.constData() + 4 * i);
    return result;
}

QString SampleFiles::impulseFault(const std::vector<double> &samples, int rate)
{
    const std::size_t count = samples.size();
    if (count < shortestImpulse(rate))
        return QStringLiteral("too short for an impulse response: %1, at least %2 at %3 Hz")
            .arg(samplesText(count))
            .arg(shortestImpulse(rate))
            .arg(rate);
    double peak = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = samples[i];
        if (!std::isfinite(value))
            return QStringLiteral("sample %1 is not a number").arg(i);
        peak = std::max(peak, std::abs(value));
        energy += value * value;
    }
    const double rms = std::sqrt(energy / static_cast<double>(count));
    if (peak == 0.0)
        return QStringLiteral("no clear peak: every sample is zero");
    if (peak < clearPeakRatio * rms)
        return QStringLiteral("no clear peak: the loudest sample is only %1 times the average level; this looks "
                              "like noise, not an impulse response")
            .arg(peak / rms, 0, 'f', 1);
    return {};
}

namespace {

// The samples of a "data" chunk, or the fault.
SampleFiles::Stereo readStereoData(const QByteArray &bytes, const WavReader::Header &head, int rate)
{
    SampleFiles::Stereo result;
    const WavReader::Format &wav = head.format;
    if (wav.format != WavReader::formatFloat || wav.bits != 32) {
        result.fault =
            QStringLiteral("%1-bit %2 samples, not 32-bit float")
                .arg(wav.bits)
                .arg(wav.format == WavReader::formatFloat ? QStringLiteral("float") : QStringLiteral("integer"));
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
    if (head.presentBytes < head.dataBytes || head.dataBytes % 8 != 0) {
        result.fault = QStringLiteral("cut off: %1 of its %2 bytes of samples are there")
                           .arg(head.presentBytes)
                           .arg(head.dataBytes);
        return result;
    }
    const auto frames = static_cast<std::size_t>(head.dataBytes / 8);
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
    const char *data = bytes.constData() + head.dataOffset;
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
    const WavReader::Header head = WavReader::header(bytes);
    if (!head.ok()) {
        result.fault = head.fault;
        return result;
    }
    return readStereoData(bytes, head, rate);
}
