/*
 * Loads a whole file into memory under a size limit and turns it into double samples or one fault
 * text. A recording goes through readAll, rawSamples and impulseFault in turn, a filter through
 * readAll and StereoFloatWav::parse, and the first fault ends the chain. Nothing is kept between
 * calls.
 */
#include "SampleFiles.h"

#include "StereoFloatWav.h"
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

// `tooLarge` says what is wrong with a file above `largest` bytes, which is
// turned away before a byte of it is read: a mistaken multi-gigabyte file in
// the tool folder must not fill the memory.
QString readAll(const QString &path, QByteArray &bytes, qint64 largest, const std::function<QString(qint64)> &tooLarge)
{
    CheckedRead::Result read = CheckedRead::whole(path, largest);
    // This one problem gets the caller's own words, and the size is looked up again just to fill
    // them in; other faults pass on as CheckedRead words them.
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

} // namespace

QString SampleFiles::samplesText(std::size_t count)
{
    return QString::fromStdString(WavReader::samplesText(count));
}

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
    // impulseFault leaves the samples it refused in place, so they are dropped here: a result with
    // a fault carries none.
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
    // At 44100 Hz this asks for 4410 samples. From 10 Hz up it also refuses an empty list, so the
    // mean below never divides by zero.
    if (count < shortestImpulse(rate))
        return QStringLiteral("too short for an impulse response: %1, at least %2 at %3 Hz")
            .arg(samplesText(count))
            .arg(shortestImpulse(rate))
            .arg(rate);
    double peak = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = samples[i];
        // Must come before the sums: a NaN would slip through std::max unseen and turn the RMS
        // into NaN, and the ratio test below, false for any NaN, would let the recording pass.
        if (!std::isfinite(value))
            return QStringLiteral("sample %1 is not a number").arg(i);
        peak = std::max(peak, std::abs(value));
        energy += value * value;
    }
    const double rms = std::sqrt(energy / static_cast<double>(count));
    // Silence needs its own test, since 0 < 8 * 0 is false and the ratio test would accept it.
    if (peak == 0.0)
        return QStringLiteral("no clear peak: every sample is zero");
    // A single non-zero sample among 4410 stands sqrt(4410), about 66 times, above the RMS and
    // passes; a steady sine stands about 1.4 times above it and is refused.
    if (peak < clearPeakRatio * rms)
        return QStringLiteral("no clear peak: the loudest sample is only %1 times the average level; this looks "
                              "like noise, not an impulse response")
            .arg(peak / rms, 0, 'f', 1);
    return {};
}

SampleFiles::Stereo SampleFiles::readStereoFilter(const QString &path, int rate)
{
    Stereo result;
    QByteArray bytes;
    // The shift gives whole MB rounded down: the limit itself is 129 MB, so a file one byte over
    // it is reported as 129 MB.
    result.fault = readAll(path, bytes, static_cast<qint64>(StereoFloatWav::largestFile),
                           [](qint64 size) { return QStringLiteral("too large for a filter: %1 MB").arg(size >> 20); });
    if (!result.ok())
        return result;
    StereoFloatWav::Samples read =
        StereoFloatWav::parse(bytes.constData(), static_cast<std::size_t>(bytes.size()), rate);
    result.fault = QString::fromStdString(read.fault);
    result.left = std::move(read.left);
    result.right = std::move(read.right);
    return result;
}
