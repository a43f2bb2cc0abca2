#include "WavReader.h"

#include <QtEndian>

#include <cmath>

namespace {

quint16 u16At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Streaming writers that cannot seek back leave the largest size in place of
// the real one: the samples then run to the end of the file.
constexpr quint32 unknownSize = 0xFFFFFFFF;

constexpr quint32 lowestRate = 1000;
constexpr quint32 highestRate = 1536000;

// A chunk's name for a message: its four letters, or their codes when the
// file is so damaged that they are no letters.
QString chunkName(const QByteArray &id)
{
    for (const char c : id) {
        if (c < 0x20 || c > 0x7E)
            return QStringLiteral("0x") + QString::fromLatin1(id.toHex());
    }
    return QLatin1Char('"') + QString::fromLatin1(id) + QLatin1Char('"');
}

WavReader::Format formatAt(const QByteArray &bytes, qsizetype body, quint32 size)
{
    WavReader::Format format;
    format.format = u16At(bytes, body);
    format.channels = u16At(bytes, body + 2);
    format.rate = u32At(bytes, body + 4);
    format.blockAlign = u16At(bytes, body + 12);
    format.bits = u16At(bytes, body + 14);
    // The extensible header carries the real format in its sub-format's
    // first two bytes. The rest of that GUID is not looked at: writers are
    // known to leave it empty.
    if (format.format == WavReader::formatExtensible && size >= 26 && body + 26 <= bytes.size())
        format.format = u16At(bytes, body + 24);
    return format;
}

QString unsupportedFormat(const WavReader::Format &format)
{
    const bool integer = format.format == WavReader::formatInteger;
    if (!integer && format.format != WavReader::formatFloat)
        return QStringLiteral("its samples are compressed or of a kind Quillet does not read (format 0x%1)")
            .arg(format.format, 4, 16, QLatin1Char('0'));
    if (format.bits == 8)
        return QStringLiteral("8-bit samples are not supported");
    const bool known = integer ? (format.bits == 16 || format.bits == 24 || format.bits == 32)
                               : (format.bits == 32 || format.bits == 64);
    if (!known)
        return QStringLiteral("%1-bit %2 samples are not supported")
            .arg(format.bits)
            .arg(integer ? QStringLiteral("integer") : QStringLiteral("float"));
    if (format.channels == 0)
        return QStringLiteral("it has no channels");
    if (format.channels > 2)
        return QStringLiteral("it has %1 channels; only mono and stereo files are taken").arg(format.channels);
    // Far outside what any audio file uses, a rate is a damaged header, and
    // converting from it would only make an absurd number of samples.
    if (format.rate < lowestRate || format.rate > highestRate)
        return QStringLiteral("its sampling rate of %1 Hz is not one of an audio file").arg(format.rate);
    if (format.blockAlign != format.channels * format.bits / 8)
        return QStringLiteral("its format header does not add up (%1-byte frames for %2 channels of %3 bits)")
            .arg(format.blockAlign)
            .arg(format.channels)
            .arg(format.bits);
    return {};
}

double sampleAt(const char *data, const WavReader::Format &format)
{
    if (format.format == WavReader::formatFloat)
        return format.bits == 32 ? double(qFromLittleEndian<float>(data)) : qFromLittleEndian<double>(data);
    switch (format.bits) {
    case 16:
        return qFromLittleEndian<qint16>(data) / 32768.0;
    case 24: {
        // Sign-extended from the top byte.
        const auto low = static_cast<quint32>(static_cast<unsigned char>(data[0])) |
                         static_cast<quint32>(static_cast<unsigned char>(data[1])) << 8 |
                         static_cast<quint32>(static_cast<unsigned char>(data[2])) << 16;
        const qint32 value = (low & 0x800000U) ? static_cast<qint32>(low | 0xFF000000U) : static_cast<qint32>(low);
        return value / 8388608.0;
    }
    default:
        return qFromLittleEndian<qint32>(data) / 2147483648.0;
    }
}

} // namespace

QString WavReader::samplesText(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 sample") : QStringLiteral("%1 samples").arg(count);
}

WavReader::Header WavReader::header(const QByteArray &bytes)
{
    Header result;
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        result.fault = QStringLiteral("not a WAV file");
        return result;
    }
    bool haveFormat = false;
    qint64 at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32At(bytes, at + 4);
        const qint64 body = at + 8;
        if (id == "data") {
            result.dataSeen = true;
            result.dataOffset = body;
            if (!haveFormat) {
                result.fault = QStringLiteral("not a WAV file (no format header before the samples)");
                return result;
            }
            const qint64 present = bytes.size() - body;
            result.dataBytes = size == unknownSize ? present : qint64(size);
            result.presentBytes = std::min(present, result.dataBytes);
            return result;
        }
        if (id == "fmt ") {
            if (size < 16 || body + 16 > bytes.size()) {
                result.fault = QStringLiteral("cut off in its format header");
                return result;
            }
            // The first format header counts; a second one is no part of any writer's layout.
            if (!haveFormat)
                result.format = formatAt(bytes, body, size);
            haveFormat = true;
            result.formatSeen = true;
        }
        if (body + qint64(size) > bytes.size()) {
            result.fault =
                QStringLiteral("a %1 chunk claims %2 bytes, more than the file holds").arg(chunkName(id)).arg(size);
            return result;
        }
        // Chunks are padded to an even length.
        at = body + qint64(size) + (size & 1U);
    }
    result.fault =
        haveFormat ? QStringLiteral("cut off before its samples") : QStringLiteral("not a WAV file (no format header)");
    return result;
}

WavReader::Samples WavReader::samples(const QByteArray &bytes, std::size_t longestFrames)
{
    Samples result;
    const Header head = header(bytes);
    result.format = head.format;
    result.fault = head.ok() ? unsupportedFormat(head.format) : head.fault;
    if (!result.ok())
        return result;
    const Format &format = head.format;
    const auto frames = static_cast<std::size_t>(head.dataBytes / format.blockAlign);
    const auto present = static_cast<std::size_t>(head.presentBytes / format.blockAlign);
    if (present < frames) {
        result.fault = QStringLiteral("cut off after %1 of %2 samples").arg(present).arg(frames);
        return result;
    }
    if (frames == 0) {
        result.fault = QStringLiteral("it holds no samples");
        return result;
    }
    if (frames > longestFrames) {
        result.fault =
            QStringLiteral("too long: %1 per channel, at most %2").arg(samplesText(frames), samplesText(longestFrames));
        return result;
    }
    const int width = format.bits / 8;
    result.channels.assign(format.channels, std::vector<double>(frames));
    const char *data = bytes.constData() + head.dataOffset;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < format.channels; ++c) {
            const double value = sampleAt(data + i * format.blockAlign + std::size_t(c * width), format);
            if (!std::isfinite(value)) {
                result.fault = QStringLiteral("sample %1 is not a number").arg(i);
                result.channels.clear();
                return result;
            }
            result.channels[std::size_t(c)][i] = value;
        }
    }
    return result;
}
