/*
 * Builds sample files in memory as little-endian bytes and moves whole files to and from disk. The
 * put functions append single values; rawFloats() strings them together without a header, while
 * wav() and encodedWav() interleave their channels frame by frame and hand the bytes to
 * riffWave(), which puts the header around them. The two differ in what the header means:
 * encodedWav() encodes the samples as the header says, wav() stores 32-bit floats whatever it is
 * told to claim. Building and writing are separate steps, so a test can damage the bytes in
 * between.
 */
#include "SampleFileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
void put16(QByteArray &bytes, quint16 value)
{
    char data[2];
    qToLittleEndian(value, data);
    bytes.append(data, 2);
}

void put32(QByteArray &bytes, quint32 value)
{
    char data[4];
    qToLittleEndian(value, data);
    bytes.append(data, 4);
}

void putFloat(QByteArray &bytes, double value)
{
    char data[4];
    qToLittleEndian(static_cast<float>(value), data);
    bytes.append(data, 4);
}
} // namespace

QByteArray SampleFileWriting::rawFloats(const std::vector<double> &samples)
{
    QByteArray bytes;
    for (const double value : samples)
        putFloat(bytes, value);
    return bytes;
}

namespace {
// The RIFF/WAVE file around `data`, its header saying what `data` holds.
QByteArray riffWave(const QByteArray &data, int rate, int channels, int bits, int format, bool extensible)
{
    QByteArray fmt;
    put16(fmt, extensible ? 0xFFFE : static_cast<quint16>(format));
    put16(fmt, static_cast<quint16>(channels));
    put32(fmt, static_cast<quint32>(rate));
    // Bytes per second, then bytes per frame: 44100 Hz with 2 channels of 32 bits gives 352800 and
    // 8.
    put32(fmt, static_cast<quint32>(rate * channels * bits / 8));
    put16(fmt, static_cast<quint16>(channels * bits / 8));
    put16(fmt, static_cast<quint16>(bits));
    if (extensible) {
        // The size of what follows in the extension: 2 bytes of valid bits, 4 of channel mask and
        // 16 of sub-format. The tag in front is then 0xFFFE, and the real format is found only in
        // the first two bytes of the sub-format.
        put16(fmt, 22);
        put16(fmt, static_cast<quint16>(bits));
        put32(fmt, channels == 1 ? 4 : 3); // front centre, or front left and right
        put16(fmt, static_cast<quint16>(format));
        // The length is given because the literal holds zero bytes, at the first of which a plain
        // C string would end.
        fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    QByteArray body("WAVE");
    body.append("fmt ");
    put32(body, static_cast<quint32>(fmt.size()));
    body.append(fmt);
    // A chunk of odd length before the samples, as some writers leave; its pad byte must be skipped.
    body.append("LIST");
    put32(body, 3);
    // Four bytes follow a size of 3: the pad byte is not counted in the chunk's own size, though
    // it is in the RIFF size below.
    body.append("abc\0", 4);
    body.append("data");
    put32(body, static_cast<quint32>(data.size()));
    body.append(data);
    if (data.size() % 2 != 0)
        body.append('\0');
    QByteArray file("RIFF");
    put32(file, static_cast<quint32>(body.size()));
    file.append(body);
    return file;
}

void putSample(QByteArray &bytes, double value, int format, int bits)
{
    char data[8];
    if (format == 3 && bits == 64) {
        qToLittleEndian(value, data);
    } else if (format == 3) {
        qToLittleEndian(static_cast<float>(value), data);
    } else {
        // Full scale is 2^(bits-1); the top code stays one step below it.
        const double full = std::ldexp(1.0, bits - 1);
        // At 16 bits 1.0 becomes 32768 and is clamped to 32767, while -1.0 keeps its exact code of
        // -32768.
        const auto code = static_cast<qint64>(std::clamp(std::round(value * full), -full, full - 1.0));
        qToLittleEndian(code, data);
    }
    // The integer code was laid out as 8 little-endian bytes, so its first bits / 8 bytes are the
    // same number in two's complement at the narrower width: -1 at 24 bits is FF FF FF.
    bytes.append(data, bits / 8);
}
} // namespace

QByteArray SampleFileWriting::wav(const std::vector<double> &left, const std::vector<double> &right, int rate,
                                  int channels, int bits, int format, bool extensible)
{
    QByteArray data;
    for (std::size_t i = 0; i < left.size(); ++i) {
        putFloat(data, left[i]);
        // The left channel sets the number of frames; a shorter right one is filled up with
        // silence, and a longer one is cut.
        if (channels > 1)
            putFloat(data, i < right.size() ? right[i] : 0.0);
    }
    return riffWave(data, rate, channels, bits, format, extensible);
}

QByteArray SampleFileWriting::encodedWav(const std::vector<std::vector<double>> &channels, int rate, int format,
                                         int bits, bool extensible)
{
    QByteArray data;
    // The first channel sets the number of frames, and the others are indexed without a check, so
    // none may be shorter.
    const std::size_t frames = channels.empty() ? 0 : channels.front().size();
    for (std::size_t i = 0; i < frames; ++i) {
        for (const auto &channel : channels)
            putSample(data, channel[i], format, bits);
    }
    return riffWave(data, rate, int(channels.size()), bits, format, extensible);
}

void SampleFileWriting::write(const QString &path, const QByteArray &bytes)
{
    // The result is not looked at: a folder that could not be made shows as the file failing to
    // open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Thrown rather than asserted, so the benchmarks can write their files too;
    // a test fails on it all the same.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

QByteArray SampleFileWriting::read(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one look alike to the caller.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
