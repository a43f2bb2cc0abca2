#include "ImpulseImport.h"

#include "MeasurementCheck.h"
#include "SampleFiles.h"
#include "engine/SoxProcessor.h"
#include "tools/CheckedRead.h"
#include "tools/CheckedWrite.h"
#include "tools/ScriptRunner.h"
#include "tools/WavReader.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Over a minute and a half at 44100 Hz: far more than any impulse response
// needs, and a bound on the memory a mistaken choice of file can take.
constexpr std::size_t longestSourceFrames = std::size_t{1} << 22;
// What a conversion may make of it; a file at a low rate would otherwise
// grow many times over on its way to 96000 Hz.
constexpr std::size_t longestConverted = std::size_t{1} << 23;
// Room for the chunks around a WAV file's samples.
constexpr qint64 headerAllowance = 1 << 20;

// SoX carries samples as 32-bit integers and clips at full scale, while an
// exported response in float may peak well above 1.0. Resampled at half
// scale, it keeps room for the filter's ringing and comes back scaled exactly.
constexpr double resampleLevel = 0.5;

// The working files SoX reads and writes, in the sample folder, where SoX
// already reads and writes for the filter runs.
const QString soxInput = QStringLiteral("\\QuilletImportIn.pcm");
const QString soxOutput = QStringLiteral("\\QuilletImportOut.pcm");

QString kindOf(const WavReader::Format &format, std::size_t channels)
{
    const QString layout = channels == 1   ? QStringLiteral("mono")
                           : channels == 2 ? QStringLiteral("stereo")
                                           : QStringLiteral("%1-channel").arg(channels);
    const QString encoding =
        format.format == WavReader::formatFloat ? QStringLiteral("float") : QStringLiteral("integer");
    return QStringLiteral("%1 %2-bit %3 WAV").arg(layout).arg(format.bits).arg(encoding);
}

QByteArray rawBytes(const std::vector<double> &samples, double scale)
{
    QByteArray bytes(qsizetype(samples.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(static_cast<float>(samples[i] * scale), bytes.data() + 4 * i);
    return bytes;
}

qsizetype peakIndex(const std::vector<double> &samples)
{
    const auto peak = std::max_element(samples.begin(), samples.end(),
                                       [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    return peak - samples.begin();
}

// SoX's last words, without its "sox FAIL formats:" prefix.
QString soxWords(const QString &output)
{
    QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return QStringLiteral("it gave no reason");
    QString words = lines.last().trimmed();
    for (const QString &prefix : {QStringLiteral("sox FAIL "), QStringLiteral("sox WARN "), QStringLiteral("sox: ")}) {
        if (words.startsWith(prefix))
            words = words.mid(prefix.size());
    }
    // "formats: can't open input file": the part before the colon is SoX's own module name.
    static const QStringList modules{QStringLiteral("formats: "), QStringLiteral("rate: "), QStringLiteral("sox: ")};
    for (const QString &module : modules) {
        if (words.startsWith(module))
            words = words.mid(module.size());
    }
    return words;
}

// Before a conversion, only what the placed file can hold is kept, and a
// margin for the converter's filter: a long export then costs SoX no more
// than a short one. All channels lose the same lead, so a pair's delay stays.
void keepWhatTheFileWillHold(std::vector<std::vector<double>> &channels, double sourcePerTarget, int rate)
{
    constexpr qsizetype margin = 2048;
    qsizetype earliest = std::numeric_limits<qsizetype>::max();
    for (const auto &channel : channels)
        earliest = std::min(earliest, peakIndex(channel));
    const auto lead = qsizetype(std::ceil(double(MeasurementCheck::preRoll(rate)) * sourcePerTarget)) + margin;
    const auto span = qsizetype(std::ceil(double(MeasurementCheck::expectedLength(rate)) * sourcePerTarget)) + margin;
    const qsizetype first = std::max<qsizetype>(0, earliest - lead);
    for (auto &channel : channels) {
        const qsizetype last = std::min<qsizetype>(qsizetype(channel.size()), first + lead + span);
        channel = std::vector<double>(channel.begin() + first, channel.begin() + last);
    }
}

// A file is read as a WAV file by its first bytes, or by its name, so that a
// damaged "room.wav" is called no WAV file rather than read as raw samples.
bool isWav(const QByteArray &head, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return head.startsWith("RIFF") || suffix == QLatin1String("wav") || suffix == QLatin1String("wave");
}

QString speakerWord(ToolFolder::Speaker speaker)
{
    return speaker == ToolFolder::Speaker::left ? QStringLiteral("left") : QStringLiteral("right");
}

} // namespace

QString ImpulseImport::targetFile(const QString &root, ToolFolder::Speaker speaker, const QString &rate, int position)
{
    return position <= 0 ? ToolFolder::impulseFile(root, speaker, rate)
                         : ToolFolder::positionFile(root, speaker, rate, position);
}

QString ImpulseImport::describe(const QString &sourcePath, bool *stereo)
{
    if (stereo)
        *stereo = false;
    // Only the head: the header lies there, and a pipe or device is never opened.
    QFile file(sourcePath);
    if (!QFileInfo(sourcePath).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(64 * 1024);
    if (!isWav(head, sourcePath))
        return QStringLiteral("raw 32-bit float, %1, taken to be at the chosen rate")
            .arg(SampleFiles::samplesText(std::size_t(file.size() / 4)));
    const WavReader::Header header = WavReader::header(head.constData(), std::size_t(head.size()));
    const WavReader::Format &format = header.format;
    if (!header.formatSeen || format.channels == 0 || format.rate == 0 || format.blockAlign == 0)
        return {};
    if (stereo)
        *stereo = format.channels == 2;
    QString text = kindOf(format, format.channels) + QStringLiteral(", %1 Hz").arg(format.rate);
    if (header.dataSeen && header.ok())
        text += QStringLiteral(", %1 s").arg(double(header.dataBytes / format.blockAlign) / format.rate, 0, 'f', 2);
    return text;
}

ImpulseImport::Source ImpulseImport::readSource(const QString &sourcePath, int rawRate)
{
    Source source;
    CheckedRead::Result read = CheckedRead::whole(sourcePath, qint64(longestSourceFrames) * 2 * 8 + headerAllowance);
    if (read.problem == CheckedRead::Problem::tooLarge) {
        source.fault =
            QStringLiteral("too large for an impulse response: %1 MB").arg(QFileInfo(sourcePath).size() >> 20);
        return source;
    }
    if (!read.ok()) {
        source.fault = read.fault;
        return source;
    }
    if (isWav(read.bytes, sourcePath)) {
        WavReader::Samples samples =
            WavReader::samples(read.bytes.constData(), std::size_t(read.bytes.size()), longestSourceFrames);
        source.fault = QString::fromStdString(samples.fault);
        source.channels = std::move(samples.channels);
        source.rate = int(samples.format.rate);
        source.kind = kindOf(samples.format, source.channels.size());
        return source;
    }
    SampleFiles::Mono raw = SampleFiles::rawSamples(read.bytes);
    source.fault = raw.fault;
    if (raw.samples.size() > longestSourceFrames)
        source.fault =
            QStringLiteral("too long: %1, at most %2")
                .arg(SampleFiles::samplesText(raw.samples.size()), SampleFiles::samplesText(longestSourceFrames));
    if (source.ok())
        source.channels.push_back(std::move(raw.samples));
    source.rate = rawRate;
    source.kind = QStringLiteral("raw 32-bit float");
    return source;
}

std::optional<QString> ImpulseImport::place(std::vector<std::vector<double>> &channels, qsizetype preRoll,
                                            qsizetype length)
{
    std::vector<qsizetype> peaks;
    for (const auto &channel : channels)
        peaks.push_back(peakIndex(channel));
    const qsizetype earliest = *std::min_element(peaks.begin(), peaks.end());
    const qsizetype latest = *std::max_element(peaks.begin(), peaks.end());
    if (preRoll + latest - earliest >= length)
        return QStringLiteral("its channels' peaks lie %1 samples apart, more than a %2-sample file can hold")
            .arg(latest - earliest)
            .arg(length);
    const qsizetype shift = preRoll - earliest;
    for (auto &channel : channels) {
        std::vector<double> moved(std::size_t(length), 0.0);
        for (qsizetype i = std::max<qsizetype>(0, shift); i < length; ++i) {
            const qsizetype from = i - shift;
            if (from >= qsizetype(channel.size()))
                break;
            moved[std::size_t(i)] = channel[std::size_t(from)];
        }
        channel = std::move(moved);
    }
    return std::nullopt;
}

std::optional<QString> ImpulseImport::resample(std::vector<double> &samples, int fromRate, int toRate,
                                               const QString &root)
{
    const QString sampleFolder = root + ToolFolder::drcSampleFolder;
    const QString in = ToolFolder::fileSystemPath(sampleFolder + soxInput);
    const QString out = ToolFolder::fileSystemPath(sampleFolder + soxOutput);
    // Removed however the conversion ends, so no working file outlives it.
    struct Cleanup {
        QString in, out;
        ~Cleanup()
        {
            QFile::remove(in);
            QFile::remove(out);
        }
    } cleanup{in, out};
    QFile::remove(out);
    const auto expected = qint64(std::llround(double(samples.size()) * toRate / fromRate));
    if (expected > qint64(longestConverted))
        return QStringLiteral("too long to convert: it would be %1 at %2 Hz")
            .arg(SampleFiles::samplesText(std::size_t(expected)))
            .arg(toRate);
    double peak = 0.0;
    for (const double value : samples)
        peak = std::max(peak, std::fabs(value));
    const double scale = peak > 0.0 ? resampleLevel / peak : 1.0;
    if (const auto why = CheckedWrite::replace(in, rawBytes(samples, scale)))
        return QStringLiteral("could not write SoX's input: ") + *why;
    const QString sox = root + ToolFolder::soxProgram;
    if (!QFileInfo(ToolFolder::fileSystemPath(sox)).isFile())
        return QStringLiteral("SoX could not convert it from %1 Hz: there is no SoX at %2")
            .arg(fromRate)
            .arg(ToolFolder::shownPath(sox));
    QString output;
    if (!ScriptRunner::runProgram(sox, SoxProcessor::resampleArguments(in, fromRate, out, toRate), &output))
        return QStringLiteral("SoX could not convert it: it could not be started or did not finish");
    const CheckedRead::Result read = CheckedRead::whole(out, (expected + 1024) * 4);
    if (!read.ok() || read.bytes.size() % 4 != 0 || read.bytes.size() / 4 < expected * 9 / 10)
        return QStringLiteral("SoX could not convert it: ") + soxWords(output);
    const SampleFiles::Mono converted = SampleFiles::rawSamples(read.bytes);
    samples.resize(converted.samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = converted.samples[i] / scale;
    return std::nullopt;
}

std::optional<QString> ImpulseImport::write(const std::vector<std::vector<double>> &channels, const Target &target,
                                            QStringList &written)
{
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const ToolFolder::Speaker speaker = channels.size() == 2 ? ToolFolder::speakers[c] : target.speaker;
        const QString file = targetFile(target.root, speaker, target.rate, target.position);
        if (const auto why = CheckedWrite::replace(ToolFolder::fileSystemPath(file), rawBytes(channels[c], 1.0))) {
            const QString kept = written.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" (") + QFileInfo(written.first()).fileName() +
                                           QStringLiteral(" was imported; the earlier right recording is kept)");
            return QStringLiteral("could not write ") + ToolFolder::shownPath(file) + QStringLiteral(": ") + *why +
                   kept;
        }
        written.append(file);
    }
    return std::nullopt;
}

ImpulseImport::Outcome ImpulseImport::importFile(const QString &sourcePath, const Target &target)
{
    Outcome outcome;
    const QString name = QFileInfo(sourcePath).fileName();
    const auto fail = [&](const QString &why) {
        outcome.problem = name + QStringLiteral(": ") + why;
        return outcome;
    };
    const int rate = target.rate.toInt();
    const QString sampleFolder = ToolFolder::fileSystemPath(target.root + ToolFolder::drcSampleFolder);
    if (rate <= 0 || !QFileInfo(sampleFolder).isDir())
        return fail(QStringLiteral("there is no sample folder to import into (") + ToolFolder::shownPath(sampleFolder) +
                    QLatin1Char(')'));
    Source source = readSource(sourcePath, rate);
    if (!source.ok())
        return fail(source.fault);
    const bool pair = source.channels.size() == 2;
    // Judged at the source's own rate first, so a file of noise or one sample
    // that is not a number is named before SoX is asked to convert it.
    for (std::size_t c = 0; c < source.channels.size(); ++c) {
        const QString fault = SampleFiles::impulseFault(source.channels[c], source.rate);
        if (!fault.isEmpty())
            return fail(pair ? QStringLiteral("channel %1: %2").arg(c + 1).arg(fault) : fault);
    }
    const bool converted = source.rate != rate;
    if (converted)
        keepWhatTheFileWillHold(source.channels, double(source.rate) / rate, rate);
    for (auto &channel : source.channels) {
        if (!converted)
            break;
        if (const auto why = resample(channel, source.rate, rate, target.root))
            return fail(*why);
    }
    if (const auto why =
            place(source.channels, MeasurementCheck::preRoll(rate), MeasurementCheck::expectedLength(rate)))
        return fail(*why);
    for (std::size_t c = 0; c < source.channels.size(); ++c) {
        const QString fault = SampleFiles::impulseFault(source.channels[c], rate);
        if (!fault.isEmpty())
            return fail(pair ? QStringLiteral("channel %1: %2").arg(c + 1).arg(fault) : fault);
    }
    if (const auto why = write(source.channels, target, outcome.written))
        return fail(*why);
    const QString who = pair ? QStringLiteral("the left and right recordings")
                             : QStringLiteral("the ") + speakerWord(target.speaker) + QStringLiteral(" recording");
    const QString where = target.position > 0 ? QStringLiteral(" of position %1").arg(target.position) : QString();
    outcome.summary =
        QStringLiteral("%1 (%2) imported as %3%4 at %5 Hz").arg(name, source.kind, who, where, target.rate);
    if (converted)
        outcome.summary += QStringLiteral(", converted from %1 Hz by SoX").arg(source.rate);
    return outcome;
}
