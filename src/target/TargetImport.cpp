/*
 * Turns the points read from a file into a target curve, or into the reason why they cannot be
 * one. The checks run first and the curve is built only when they leave no fault, because the
 * building step indexes the last two points without looking at the count. The points must arrive
 * in ascending order of frequency, since the last is taken as the highest and only neighbours are
 * compared. The summary is worded from the count read and the frequencies noted as added.
 */
#include "TargetImport.h"

#include "tools/NumberText.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

constexpr double firstFrequency = 0.0;
constexpr double firstLevel = -30.0;
constexpr double secondFrequency = 10.0;
constexpr double secondLevel = -10.0;
constexpr double finalLevel = -30.0;

// A whole frequency is printed as an integer and any other as a double, so a fault can name an
// unrounded point such as 31.5.
QString hertzText(double hz)
{
    return hz == std::floor(hz) ? NumberText::ofInteger(std::llround(hz)) : NumberText::ofDouble(hz);
}

} // namespace

TargetImport TargetImport::from(const std::vector<Point> &read, const Limits &limits)
{
    TargetImport result;
    result.readCount = read.size();
    result.refuseWhatCannotBeShown(read, limits);
    if (result.isValid())
        result.build(read);
    return result;
}

// Stops at the first fault, so later checks can rely on earlier ones. read.back() needs
// limits.fewestPoints to be at least 1, and build() needs it to be at least 2.
void TargetImport::refuseWhatCannotBeShown(const std::vector<Point> &read, const Limits &limits)
{
    if (static_cast<int>(read.size()) < limits.fewestPoints) {
        faultText =
            QStringLiteral("holds %1 points; a target needs %2 or more").arg(read.size()).arg(limits.fewestPoints);
        return;
    }
    if (read.back().frequency > limits.highestFrequency) {
        faultText = QStringLiteral("has a frequency above 1 MHz");
        return;
    }
    // Only the last two may stand for a rate's end frequencies; a third
    // beyond the end columns would sort behind them.
    if (read.size() >= 3 && read[read.size() - 3].frequency >= FrequencyAmplitudePoints::semiFinalColumn) {
        faultText = QStringLiteral("has points above 20 kHz before its last two");
        return;
    }
    // The graph can show only its own range: a level beyond it would be drawn
    // where it is not, while the runs hand DRC the true value.
    const auto outside = std::find_if(read.begin(), read.end(), [&](const Point &point) {
        return point.decibels > 0.0 || point.decibels < limits.lowestLevel;
    });
    if (outside != read.end()) {
        faultText = QStringLiteral("has a level of %1 dB at %2 Hz, outside the graph's 0 to %3 dB")
                        .arg(NumberText::ofDouble(outside->decibels), hertzText(outside->frequency),
                             NumberText::ofInteger(std::llround(limits.lowestLevel)));
        return;
    }
    // Rounding can bring two close points onto one frequency, which DRC
    // would take as a step.
    for (std::size_t i = 1; i < read.size(); ++i) {
        // 99.6 and 100.4 both round to 100 and are refused.
        if (std::round(read[i].frequency) == std::round(read[i - 1].frequency)) {
            faultText = QStringLiteral("has two points at %1 Hz once rounded to whole hertz")
                            .arg(NumberText::ofInteger(std::llround(read[i].frequency)));
            return;
        }
    }
}

void TargetImport::build(const std::vector<Point> &read)
{
    curve = std::make_shared<FrequencyAmplitudePoints>();
    const auto add = [this](double frequency, double level, bool added) {
        curve->addFrequencyAmplitudePoint(frequency, level);
        // The calls below run from low to high, which is what keeps addedHz in rising order.
        if (added)
            addedHz.push_back(std::llround(frequency));
    };
    const std::size_t count = read.size();
    const bool lastIsEnd = read[count - 1].frequency > highestOwnFrequency;
    const bool secondLastIsEnd = read[count - 2].frequency > highestOwnFrequency;
    // With points at 20, 1000, 20000, 22000 and 24000 Hz, both flags are set and own is 3; 22000
    // then lands on 21000 and 24000 on 22050.
    const std::size_t own = count - (lastIsEnd ? 1 : 0) - (secondLastIsEnd ? 1 : 0);

    // The rounded value decides, since that is what gets stored: a start at 10.4 Hz counts as 10
    // and adds nothing, while 10.6 becomes 11 and adds both points.
    if (std::round(read.front().frequency) > secondFrequency) {
        add(firstFrequency, firstLevel, true);
        add(secondFrequency, secondLevel, true);
    }
    for (std::size_t i = 0; i < own; ++i)
        add(std::round(read[i].frequency), read[i].decibels, false);
    // Without a point of its own for this column, the curve runs level from the last own point up
    // to 21000 Hz.
    if (secondLastIsEnd)
        add(FrequencyAmplitudePoints::semiFinalColumn, read[count - 2].decibels, false);
    else
        add(FrequencyAmplitudePoints::semiFinalColumn, read[own - 1].decibels, true);
    if (lastIsEnd)
        add(FrequencyAmplitudePoints::finalColumn, read[count - 1].decibels, false);
    else
        add(FrequencyAmplitudePoints::finalColumn, finalLevel, true);
}

QString TargetImport::summary(const QString &fileName) const
{
    // readCount is set for a refused file too, so ask isValid() first. The name goes in last, so a
    // "%1" inside it stays as it is.
    QString text = QStringLiteral("Imported %1 points from %2").arg(readCount).arg(fileName);
    if (addedHz.empty())
        return text;
    QStringList names;
    for (const long long hz : addedHz)
        names << NumberText::ofInteger(hz);
    const QString last = names.takeLast();
    const QString list = names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    return text +
           (addedHz.size() == 1 ? QStringLiteral("; added the end point at ")
                                : QStringLiteral("; added the end points at ")) +
           list + QStringLiteral(" Hz");
}
