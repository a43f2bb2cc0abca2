#include "CalibrationFile.h"

#include "tools/CheckedRead.h"
#include "tools/CheckedWrite.h"
#include "tools/NumberText.h"
#include "tools/ToolFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace {

// Big enough for any real calibration file (a few thousand lines), small
// enough that choosing a recording or a video by mistake costs nothing.
constexpr qint64 largestFile = 4 * 1024 * 1024;

bool readNumber(QString token, bool decimalComma, double *value)
{
    if (decimalComma)
        token.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // "nan" and "inf" count as numbers here, so that they are refused by line
    // rather than passed over as a header.
    const double number = token.toDouble(&ok);
    if (!ok)
        return false;
    *value = number;
    return true;
}

QString frequencyText(double hz)
{
    if (hz >= 1000.0)
        return QString::number(hz / 1000.0, 'g', 4) + QStringLiteral(" kHz");
    return QString::number(hz, 'g', 4) + QStringLiteral(" Hz");
}

// A microphone's curve stays within a few dB of itself; a sensitivity offset
// (+94 dB) moves all of it together. A level far from the curve's median is a
// broken file, and DRC would build a broken filter from it.
QString spreadFault(const std::vector<CalibrationFile::Point> &curve, const std::vector<int> &lineNumbers)
{
    std::vector<double> levels;
    levels.reserve(curve.size());
    for (const CalibrationFile::Point &point : curve)
        levels.push_back(point.decibels);
    const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
    std::nth_element(levels.begin(), middle, levels.end());
    const double median = *middle;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (std::abs(curve[i].decibels - median) > CalibrationFile::largestSpreadDecibels)
            return QStringLiteral("has a level of %1 dB on line %2, more than %3 dB from the curve's middle (%4 dB)")
                .arg(QString::number(curve[i].decibels, 'g', 4))
                .arg(lineNumbers[i])
                .arg(CalibrationFile::largestSpreadDecibels)
                .arg(QString::number(median, 'g', 4));
    }
    return {};
}

} // namespace

CalibrationFile CalibrationFile::read(const QString &path)
{
    CalibrationFile result;
    const CheckedRead::Result read = CheckedRead::whole(path, largestFile);
    if (read.problem == CheckedRead::Problem::tooLarge) {
        result.faultText = QStringLiteral("is too large to be a calibration file");
        return result;
    }
    if (read.problem == CheckedRead::Problem::missing) {
        // The system's own words, as for any other file that cannot be opened.
        QFile gone(path);
        result.faultText = gone.open(QIODevice::ReadOnly)
                               ? QStringLiteral("cannot be read (%1)").arg(read.fault)
                               : QStringLiteral("cannot be read (%1)").arg(gone.errorString());
        return result;
    }
    if (!read.ok()) {
        result.faultText = QStringLiteral("cannot be read (%1)").arg(read.fault);
        return result;
    }
    const QByteArray &bytes = read.bytes;
    // Vendors write Latin-1, UTF-8 or UTF-16. Without a byte order mark
    // Latin-1 reads every byte, and the numbers are ASCII in both 8-bit forms.
    const auto encoding = QStringConverter::encodingForData(bytes);
    const QString text = encoding ? QStringDecoder(*encoding).decode(bytes) : QString::fromLatin1(bytes);
    return parse(text);
}

CalibrationFile CalibrationFile::parse(const QString &text)
{
    static const QRegularExpression anySeparator(QStringLiteral("[\\s,;]+"));
    static const QRegularExpression semicolonOrSpace(QStringLiteral("[\\s;]+"));

    CalibrationFile result;
    std::vector<int> lineNumbers;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int index = 0; index < lines.size(); ++index) {
        const QString line = lines[index].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('*')) || line.startsWith(QLatin1Char('"')) ||
            line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        // Without a decimal point anywhere, a comma inside a field that
        // blanks, tabs or semicolons separate is a decimal comma ("31,5;-1,5",
        // "20,5\t-0,3"): read as a separator it would shift every column.
        QStringList fields = line.split(semicolonOrSpace, Qt::SkipEmptyParts);
        double probe = 0.0;
        const bool decimalComma = line.contains(QLatin1Char(',')) && !line.contains(QLatin1Char('.')) &&
                                  fields.size() >= 2 && readNumber(fields[0], true, &probe) &&
                                  readNumber(fields[1], true, &probe);
        if (!decimalComma)
            fields = line.split(anySeparator, Qt::SkipEmptyParts);
        Point point{};
        if (fields.size() < 2 || !readNumber(fields[0], decimalComma, &point.frequency) ||
            !readNumber(fields[1], decimalComma, &point.decibels))
            continue; // a header line such as "Sens Factor =-1.5dB, SERNO: 1234"
        const int lineNumber = index + 1;
        if (!std::isfinite(point.frequency) || !std::isfinite(point.decibels)) {
            result.faultText =
                QStringLiteral("has a %1 that is not a number on line %2")
                    .arg(std::isfinite(point.frequency) ? QStringLiteral("level") : QStringLiteral("frequency"))
                    .arg(lineNumber);
            return result;
        }
        if (point.frequency < 0.0) {
            result.faultText = QStringLiteral("has a negative frequency on line %1").arg(lineNumber);
            return result;
        }
        if (!result.curve.empty() && point.frequency <= result.curve.back().frequency) {
            result.faultText = QStringLiteral("has frequencies that do not rise, on line %1 (%2 after %3)")
                                   .arg(lineNumber)
                                   .arg(frequencyText(point.frequency), frequencyText(result.curve.back().frequency));
            return result;
        }
        result.curve.push_back(point);
        lineNumbers.push_back(lineNumber);
    }
    if (result.curve.size() >= 2)
        result.faultText = spreadFault(result.curve, lineNumbers);
    if (!result.faultText.isEmpty())
        return result;
    if (result.curve.empty())
        result.faultText = QStringLiteral("holds no frequency and level pairs");
    else if (result.curve.size() == 1)
        result.faultText = QStringLiteral("holds a single point; a curve needs two or more");
    return result;
}

QString CalibrationFile::summary() const
{
    if (curve.empty())
        return QString();
    return QStringLiteral("%1 points, %2–%3")
        .arg(curve.size())
        .arg(frequencyText(curve.front().frequency), frequencyText(curve.back().frequency));
}

QString CalibrationFile::drcText(int samplingRate, const QString &eol) const
{
    const double nyquist = samplingRate / 2.0;
    QString text;
    auto line = [&](double frequency, double decibels) {
        text += NumberText::ofDouble(frequency) + QLatin1Char(' ') + NumberText::ofDouble(decibels) + eol;
    };
    if (curve.empty())
        return text;
    if (curve.front().frequency > 0.0)
        line(0.0, curve.front().decibels);
    double endLevel = curve.back().decibels;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const Point &point = curve[i];
        if (point.frequency >= nyquist) {
            // The level at rate/2 itself, between the last point below it and this one.
            if (i > 0) {
                const Point &below = curve[i - 1];
                const double share = (nyquist - below.frequency) / (point.frequency - below.frequency);
                endLevel = below.decibels + share * (point.decibels - below.decibels);
            } else {
                endLevel = point.decibels;
            }
            break;
        }
        line(point.frequency, point.decibels);
    }
    line(nyquist, endLevel);
    return text;
}

bool CalibrationFile::writeDrcFile(const QString &path, int samplingRate, QString *error) const
{
    if (!isValid()) {
        if (error)
            *error = faultText;
        return false;
    }
    const QString &eol = ToolFolder::textLineEnd;
    const QByteArray bytes = drcText(samplingRate, eol).toLatin1();
    if (const auto cause = CheckedWrite::replace(path, bytes)) {
        if (error)
            *error = *cause;
        return false;
    }
    return true;
}

bool CalibrationFile::convertForDrc(const QString &chosen, const QString &converted, int samplingRate, QString *why)
{
    const CalibrationFile file = read(chosen);
    if (!file.isValid()) {
        *why = QStringLiteral("the calibration file ") + QFileInfo(chosen).fileName() + QLatin1Char(' ') + file.fault();
        return false;
    }
    QString error;
    if (!file.writeDrcFile(converted, samplingRate, &error)) {
        *why = QStringLiteral("could not write ") + QFileInfo(converted).fileName() + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}
