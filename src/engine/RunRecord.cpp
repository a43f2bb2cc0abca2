#include "RunRecord.h"

#include "measurement/RecordingPair.h"
#include "tools/ToolFolder.h"

#include <QFile>

namespace {

// Records stay small; anything larger is not one of them.
constexpr qint64 largestRecord = 1 << 20;

QString recordingLine(ToolFolder::Speaker speaker, const QString &rate, const std::optional<QDateTime> &time)
{
    return ToolFolder::impulseFileName(speaker, rate) + QStringLiteral(", ") +
           (time ? QStringLiteral("recorded ") + time->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                 : QStringLiteral("missing")) +
           QLatin1Char('\n');
}

} // namespace

QString RunRecord::fileIn(const QString &root, const QString &rate, const QString &filterName)
{
    return root + ToolFolder::convolverFiltersSlash + ToolFolder::filterRecordName(rate, filterName);
}

QString RunRecord::sourcesText(const Sources &sources)
{
    QString text = QStringLiteral("Calibration file: ") + sources.calibrationFile.value_or(QStringLiteral("none")) +
                   QLatin1Char('\n');
    if (sources.templateName)
        text += QStringLiteral("Template: ") + *sources.templateName + QLatin1Char('\n');
    const RecordingPair pair = RecordingPair::of(sources.root, sources.rate);
    text += QStringLiteral("Recordings:\n");
    text += recordingLine(ToolFolder::Speaker::left, sources.rate, pair.leftTime());
    text += recordingLine(ToolFolder::Speaker::right, sources.rate, pair.rightTime());
    return text;
}

QString RunRecord::standardText(const Sources &sources, const QString &typeName, const QString &pointsText)
{
    return QStringLiteral("Sampling rate: ") + sources.rate + QLatin1Char('\n') + QStringLiteral("Filter type: ") +
           typeName + QLatin1Char('\n') + sourcesText(sources) + QLatin1Char('\n') + targetText(pointsText);
}

QString RunRecord::targetText(const QString &pointsText)
{
    QString points = pointsText;
    points.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!points.isEmpty() && !points.endsWith(QLatin1Char('\n')))
        points += QLatin1Char('\n');
    return targetHeading + QLatin1Char('\n') + points;
}

std::optional<QString> RunRecord::targetOf(const QString &recordText)
{
    QString text = recordText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString heading = targetHeading + QLatin1Char('\n');
    qsizetype at = text.startsWith(heading) ? 0 : text.indexOf(QLatin1Char('\n') + heading);
    if (at < 0)
        return std::nullopt;
    at += text.startsWith(heading) ? heading.size() : heading.size() + 1;
    return text.mid(at);
}

std::optional<QString> RunRecord::targetOfFile(const QString &path)
{
    QFile file(path);
    if (file.size() > largestRecord || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return targetOf(QString::fromUtf8(file.read(largestRecord)));
}
