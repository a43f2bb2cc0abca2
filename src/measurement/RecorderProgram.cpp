/*
 * Picks the recorder build and its path for a driver type, and makes sense of the text the
 * recorder produces. A captured file is cut into lines, and separate matchers then look at one
 * line at a time for progress, a failure, the clock drift or a missing program. The matchers keep
 * nothing between calls, so they can be tried on the same line in any order.
 */
#include "RecorderProgram.h"

#include "tools/CheckedRead.h"

#include "tools/ToolFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

QString RecorderProgram::fileName(std::optional<InterfaceDriverType> driverType)
{
    // An empty optional compares unequal to any value, so it needs no test of its own.
    if (driverType == InterfaceDriverType::ASIO)
        return QStringLiteral("rec_impAsio.exe");
    return QStringLiteral("rec_impDS.exe");
}

QString RecorderProgram::folderIn(const QString &toolFolder)
{
    return toolFolder + ToolFolder::recorderFolder;
}

QString RecorderProgram::pathIn(const QString &toolFolder, std::optional<InterfaceDriverType> driverType)
{
    return folderIn(toolFolder) + QLatin1Char('\\') + fileName(driverType);
}

QString RecorderProgram::notFound(const QString &program, const QString &recorderFolder)
{
    return QStringLiteral("%1 was not found in %2").arg(program, ToolFolder::shownPath(recorderFolder));
}

std::optional<QStringList> RecorderProgram::readLines(const QString &fileName)
{
    const CheckedRead::Result read = CheckedRead::whole(fileName, CheckedRead::toolOutputLimit);
    if (!read.ok())
        return std::nullopt;
    const QString text = QString::fromUtf8(read.bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        // Empty lines inside the text are kept, so an index plus one is the line's number in the
        // file: "a\r\n\nb" gives "a", "" and "b".
        lines.append(text.mid(start, i - start));
        // Steps over the "\n" of a "\r\n" pair, which would otherwise count as a second terminator
        // and add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A last line without a terminator still counts; a terminator at the very
    // end does not open an empty line.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

void RecorderProgram::toStandardOutput(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or a file is buffered, so without the flush a line could show up long after
    // it was written.
    std::fflush(stdout);
}

std::optional<int> RecorderProgram::progressOf(const QString &line)
{
    static const QRegularExpression progress(QStringLiteral(R"(^Recording\s+(\d{1,3})%\s*$)"));
    const QRegularExpressionMatch match = progress.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // Three digits can read as high as 999; the cap keeps the result between 0 and 100.
    return std::min(100, match.captured(1).toInt());
}

std::optional<QString> RecorderProgram::failureOf(const QString &line)
{
    for (const QLatin1String start : {QLatin1String("Error: "), QLatin1String("Measurement failed: ")}) {
        if (line.startsWith(start))
            return line.mid(start.size()).trimmed();
    }
    return std::nullopt;
}

std::optional<double> RecorderProgram::clockDriftOf(const QString &line)
{
    // There is no anchor at the end, so text after "ppm" does not spoil the match. The sign and
    // the decimals are optional: "-3 ppm" gives -3.
    static const QRegularExpression drift(QStringLiteral(R"(^Clock drift:\s*([+-]?\d+(?:\.\d+)?)\s*ppm)"));
    const QRegularExpressionMatch match = drift.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

bool RecorderProgram::isProgramNotFound(const QString &line)
{
    return line.contains(QLatin1String("is not recognized as an internal or external command"));
}

// Both places are filled by one arg() call, so a "%1" inside the recorder's own text is not taken
// for a place to fill.
QString RecorderProgram::failureInPlainWords(const QString &failure, const QString &rate)
{
    // The recorder names a host that underran or stalled at a foreign rate;
    // the user chose the rate, so the rate is what the window names.
    if (failure.contains(QLatin1String("underran")) || failure.contains(QLatin1String("stalled")))
        return QStringLiteral("the device could not keep %1 Hz (%2)").arg(rate, failure);
    return failure;
}
