/*
 * Builds the text record kept beside a filter and later updates it in place. The sources come
 * first, the headroom lines follow once known, and the target section stays last because
 * targetOf() takes everything after its heading. addHeadroom() reads the file, passes its text
 * through withHeadroom() and writes the result back. Line ends are reduced to "\n" before a text
 * is searched, so records with Windows line ends work too.
 */
#include "RunRecord.h"

#include "measurement/RecordingPair.h"
#include "tools/CheckedWrite.h"
#include "tools/ToolFolder.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace {

// Records stay small; anything larger is not one of them.
constexpr qint64 largestRecord = 1 << 20;

// headroomText() writes these labels and withHeadroom() finds old lines by them, so after a change
// of wording the lines in existing records would no longer be replaced.
const QString largestGainLabel = QStringLiteral("Largest gain: ");
const QString peakSampleLabel = QStringLiteral("Peak sample: ");
const QString preampLabel = QStringLiteral("Recommended preamp: ");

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
    // Points without a final line end get one, while empty points leave the heading alone with no
    // blank line after it.
    if (!points.isEmpty() && !points.endsWith(QLatin1Char('\n')))
        points += QLatin1Char('\n');
    return targetHeading + QLatin1Char('\n') + points;
}

std::optional<QString> RunRecord::targetOf(const QString &recordText)
{
    QString text = recordText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString heading = targetHeading + QLatin1Char('\n');
    // The heading counts only at the start of a line, so the same words inside another line don't
    // open the section.
    qsizetype at = text.startsWith(heading) ? 0 : text.indexOf(QLatin1Char('\n') + heading);
    if (at < 0)
        return std::nullopt;
    // A match further down points at the line end before the heading, hence one more character to
    // skip. In "A\nTarget points:\nX" the match is at 1, the heading with its line end takes 15,
    // and the points start at 17.
    at += text.startsWith(heading) ? heading.size() : heading.size() + 1;
    return text.mid(at);
}

std::optional<QString> RunRecord::targetOfFile(const QString &path)
{
    QFile file(path);
    // A missing file reports size 0 and passes the first test, then fails to open. One over the
    // limit is refused whole, so a cut-off target is never returned.
    if (file.size() > largestRecord || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return targetOf(QString::fromUtf8(file.read(largestRecord)));
}

QString RunRecord::decibelsText(double db)
{
    if (!std::isfinite(db))
        return db < 0 ? QStringLiteral("\u2212\u221e dB") : QStringLiteral("\u221e dB");
    const QString magnitude = QString::number(std::fabs(db), 'f', 1);
    // Judged after rounding: -0.04 becomes "0.0" and must not show a minus sign.
    const bool negative = db < 0 && magnitude != QStringLiteral("0.0");
    return (negative ? QStringLiteral("\u2212") : QString()) + magnitude + QStringLiteral(" dB");
}

QString RunRecord::headroomText(double largestGainDb, double peakSample, double preampDb)
{
    // A silent filter has no logarithm to take, so it gets minus infinity, which decibelsText()
    // can show; a peak of 0.5 gives 6.0 dB below full scale.
    const double peakDb = peakSample > 0 ? 20 * std::log10(peakSample) : -INFINITY;
    return largestGainLabel + decibelsText(largestGainDb) + QStringLiteral(" (20 Hz to 20 kHz, the louder channel)\n") +
           peakSampleLabel + QString::number(peakSample, 'f', 4) + QStringLiteral(" (") + decibelsText(peakDb) +
           QStringLiteral("FS)\n") + preampLabel + decibelsText(preampDb) + QLatin1Char('\n');
}

QString RunRecord::withHeadroom(const QString &recordText, const QString &headroom)
{
    QString text = recordText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const std::optional<QString> target = targetOf(text);
    // The target was cut from this same normalised text, so its length, the heading's and one line
    // end count back exactly to where the heading begins.
    QString head = target ? text.left(text.size() - target->size() - targetHeading.size() - 1) : text;
    QStringList kept;
    // Only the part ahead of the target is filtered, so target lines pass through untouched
    // whatever they begin with.
    for (const QString &line : head.split(QLatin1Char('\n')))
        if (!line.startsWith(largestGainLabel) && !line.startsWith(peakSampleLabel) && !line.startsWith(preampLabel))
            kept << line;
    head = kept.join(QLatin1Char('\n'));
    // Drops the blank line that stood before the target as well; otherwise each update would widen
    // the gap.
    while (head.endsWith(QLatin1Char('\n')))
        head.chop(1);
    // The headroom text ends its own last line, so the line end added before the target makes one
    // blank line.
    QString result = head.isEmpty() ? headroom : head + QLatin1Char('\n') + headroom;
    if (target)
        result += QLatin1Char('\n') + targetText(*target);
    return result;
}

std::optional<QString> RunRecord::addHeadroom(const QString &record, double largestGainDb, double peakSample,
                                              double preampDb)
{
    const QString path = ToolFolder::fileSystemPath(record);
    QFile file(path);
    QString text;
    if (file.exists()) {
        // An existing record that can't be read ends the update here, since going on with empty
        // text would replace its sources and target with headroom lines alone.
        if (file.size() > largestRecord || !file.open(QIODevice::ReadOnly))
            return ToolFolder::shownPath(record) + QStringLiteral(": ") + CheckedWrite::plainCause(file.errorString());
        text = QString::fromUtf8(file.readAll());
        // Closed before the write, because Windows can refuse to replace a file that is still
        // open.
        file.close();
    }
    const QString updated = withHeadroom(text, headroomText(largestGainDb, peakSample, preampDb));
    if (const auto error = CheckedWrite::replace(path, updated.toUtf8()))
        return ToolFolder::shownPath(record) + QStringLiteral(": ") + *error;
    return std::nullopt;
}
