/*
 * Judges the files DRC and SoX leave behind and puts what is wrong into words. expectedSamples()
 * works out the length a raw channel should have; rawProblem() compares it with the file size
 * alone, while rawSamplesProblem() reads the samples themselves. wavProblem() checks the merged
 * file from its head and its size. These three return no text when the file passes, and the
 * remaining helpers look for causes in the tool output and the disk space. No state is kept
 * between calls.
 */
#include "ToolResults.h"

#include "tools/CheckedRead.h"
#include "tools/WavReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// "44100" gives 65536 and "96000" gives 131072; text that is no number converts to 0 and so gets
// the smaller window.
qint64 standardWindow(const QString &rate)
{
    return rate.toInt() > 48000 ? 131072 : 65536;
}

std::optional<qint64> windowSetting(const QString &text)
{
    // The name must start a line or follow a blank or "--", so a longer name that merely ends in
    // PSOutWindow does not match.
    static const QRegularExpression setting(QStringLiteral(R"((?:^|\s|--)PSOutWindow\s*=\s*(\d+))"),
                                            QRegularExpression::MultilineOption);
    qint64 value = -1;
    // In a base file a later line overrides an earlier one, as on DRC's command line.
    auto matches = setting.globalMatch(text);
    while (matches.hasNext())
        value = matches.next().captured(1).toLongLong();
    // Covers no match (-1), an explicit zero and a number too large for qint64, which converts to
    // 0; the caller then turns to its next source.
    if (value <= 0)
        return std::nullopt;
    return value;
}

QString withoutComments(const QString &text)
{
    // A commented-out "# PSOutWindow = 4096" would otherwise match, as a blank stands before the
    // name.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.section(QLatin1Char('#'), 0, 0);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

qint64 ToolResults::expectedSamples(const QString &baseFilePath, const QString &arguments, const QString &rate)
{
    if (const auto given = windowSetting(arguments))
        return *given;
    // A base file that cannot be read is no error here: the standard window for the rate is used.
    const CheckedRead::Result read = CheckedRead::whole(baseFilePath, 1 << 20);
    if (read.ok()) {
        if (const auto inFile = windowSetting(withoutComments(QString::fromLocal8Bit(read.bytes))))
            return *inFile;
    }
    return standardWindow(rate);
}

std::optional<QString> ToolResults::rawProblem(const QString &path, const QString &channel, qint64 samples)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("DRC wrote no ") + channel + QStringLiteral(" channel");
    if (info.size() == 0)
        return QStringLiteral("DRC wrote an empty ") + channel + QStringLiteral(" channel");
    // Each sample takes 4 bytes: for 65536 samples the file must hold 262144 bytes, and one of
    // 100000 is reported as 25000 of 65536.
    if (info.size() < samples * 4)
        return QStringLiteral("DRC wrote a cut-off ") + channel +
               QStringLiteral(" channel (%1 of %2 samples)").arg(info.size() / 4).arg(samples);
    if (info.size() != samples * 4)
        return QStringLiteral("DRC wrote a ") + channel +
               QStringLiteral(" channel of %1 samples instead of %2").arg(info.size() / 4).arg(samples);
    return std::nullopt;
}

std::optional<QString> ToolResults::rawSamplesProblem(const QString &path, const QString &channel, qint64 samples)
{
    const CheckedRead::Result read = CheckedRead::whole(path, samples * 4);
    if (!read.ok())
        return QStringLiteral("DRC's ") + channel + QStringLiteral(" channel ") + read.fault;
    double peak = 0.0;
    for (qsizetype at = 0; at + 4 <= read.bytes.size(); at += 4) {
        const double sample = qFromLittleEndian<float>(read.bytes.constData() + at);
        // Must come before the maximum: std::max(peak, NaN) returns the old peak, so a NaN would
        // go unnoticed.
        if (!std::isfinite(sample))
            return QStringLiteral("DRC wrote a ") + channel +
                   QStringLiteral(" channel with samples that are not numbers");
        peak = std::max(peak, std::abs(sample));
    }
    // The peak has to lie above the limit, not on it. A peak of 0.0005 is reported as -66 dBFS;
    // zero is worded separately because its logarithm is infinite.
    if (peak > silentPeak)
        return std::nullopt;
    return QStringLiteral("DRC made a silent ") + channel + QStringLiteral(" channel (its peak is ") +
           (peak > 0.0 ? QString::number(20.0 * std::log10(peak), 'f', 0) + QStringLiteral(" dBFS)")
                       : QStringLiteral("zero)"));
}

std::optional<QString> ToolResults::wavProblem(const QString &path, int rate, qint64 frames)
{
    // Only a regular file: opening a named pipe left in its place would never return.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("SoX wrote no file");
    const qint64 size = file.size();
    if (size == 0)
        return QStringLiteral("SoX wrote an empty file");
    const QString notFloatStereo = QStringLiteral("SoX wrote no two-channel 32-bit float WAV file at %1 Hz").arg(rate);
    // The chunks before the samples are small; the samples are only counted.
    const QByteArray head = file.read(4096);
    // A RIFF header alone takes 12 bytes: "RIFF", a length and "WAVE".
    if (head.size() < 12)
        return QStringLiteral("SoX wrote a cut-off file");
    const WavReader::Header wav = WavReader::header(head.constData(), std::size_t(head.size()));
    const WavReader::Format &format = wav.format;
    // Tested before wav.ok(), so a format already known to be wrong is reported as such even when
    // the header is incomplete.
    if (wav.formatSeen && (format.format != WavReader::formatFloat || format.channels != 2 ||
                           format.rate != quint32(rate) || format.bits != 32))
        return notFloatStereo;
    if (!wav.ok()) {
        // Only the head is read: a chunk running past it, or a head that ends
        // before the samples, is a cut-off file when it is all there is.
        const bool riff = head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
        if (!riff || (wav.dataSeen && !wav.formatSeen))
            return notFloatStereo;
        return wav.formatSeen || size < 4096 ? QStringLiteral("SoX wrote a cut-off file") : notFloatStereo;
    }
    // Counted from the real file size, since the header may announce more than was written. A
    // frame is two 4-byte samples, so 65536 frames need 524288 bytes.
    const qint64 present = size - wav.dataOffset;
    if (present < frames * 8)
        return QStringLiteral("SoX wrote a cut-off file");
    // The announced length must match exactly, while further bytes after the samples are accepted.
    if (wav.dataBytes != frames * 8)
        return QStringLiteral("SoX wrote %1 frames instead of %2").arg(wav.dataBytes / 8).arg(frames);
    return std::nullopt;
}

bool ToolResults::outputTellsOfFullDisk(const QString &outputName)
{
    // The C library's English message for ENOSPC.
    return CheckedRead::whole(outputName, CheckedRead::toolOutputLimit).bytes.contains("No space left on device");
}

std::optional<QString> ToolResults::firstWarning(const QString &outputName)
{
    const CheckedRead::Result read = CheckedRead::whole(outputName, CheckedRead::toolOutputLimit);
    if (!read.ok())
        return std::nullopt;
    QBuffer file;
    file.setData(read.bytes);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    static const QRegularExpression warning(QStringLiteral(R"(warning\s*:?\s*(.*))"),
                                            QRegularExpression::CaseInsensitiveOption);
    while (!file.atEnd()) {
        const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
        const auto match = warning.match(line);
        if (!match.hasMatch())
            continue;
        // "Warning: input too short, padding it." becomes "input too short". Longer texts are cut
        // to 77 characters plus the dots, 80 in all.
        QString text = match.captured(1).section(QLatin1Char(','), 0, 0).trimmed();
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (text.size() > 80)
            text = text.left(77) + QStringLiteral("...");
        return text.isEmpty() ? QStringLiteral("a warning") : text;
    }
    return std::nullopt;
}

bool ToolResults::diskLacks(const QString &path, qint64 bytes)
{
    // Asks about the folder, so the file itself need not exist. When the free space cannot be
    // told, the answer is false.
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    return storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < bytes;
}
