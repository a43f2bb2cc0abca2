#include "RecorderProgram.h"

#include <QFile>
#include <cstdio>

QString RecorderProgram::fileName(std::optional<InterfaceDriverType> driverType)
{
    if (driverType == InterfaceDriverType::ASIO)
        return QStringLiteral("rec_impAsio.exe");
    return QStringLiteral("rec_impDS.exe");
}

std::optional<QStringList> RecorderProgram::readLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines.append(text.mid(start, i - start));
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
    std::fflush(stdout);
}
