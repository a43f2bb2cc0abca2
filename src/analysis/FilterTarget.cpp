/*
 * Finds the target curve a filter is to be compared with. The text recorded for the filter's run
 * is compared with the current curve written out in the same form; only if they differ is the
 * recorded text parsed into points and turned into decibels. Otherwise the caller's decibels are
 * handed back.
 */
#include "FilterTarget.h"

#include "ResponseAnalysis.h"
#include "engine/RunRecord.h"
#include "target/FrequencyAmplitudePoints.h"
#include "target/Targets.h"
#include "tools/ToolFolder.h"

#include <QStringList>

FrequencyAmplitudePoints FilterTarget::pointsOf(const QString &pointsText)
{
    FrequencyAmplitudePoints points;
    for (const QString &line : pointsText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Collapsing whitespace first lets tabs, repeated blanks or a trailing carriage return
        // pass; value() yields an empty string for a missing part, which fails to parse.
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        bool frequencyRead = false, levelRead = false;
        const double frequency = parts.value(0).toDouble(&frequencyRead);
        const double level = parts.value(1).toDouble(&levelRead);
        if (parts.size() == 2 && frequencyRead && levelRead)
            points.addFrequencyAmplitudePoint(frequency, level);
    }
    return points;
}

FilterTarget FilterTarget::of(const QString &root, const QString &rate, const QString &filterName,
                              const FrequencyAmplitudePoints &current, const QVector<double> &currentDecibels)
{
    FilterTarget target;
    target.decibels = currentDecibels;
    const auto recorded =
        RunRecord::targetOfFile(ToolFolder::fileSystemPath(RunRecord::fileIn(root, rate, filterName)));
    // A blank record counts as none: both flags stay false.
    if (!recorded || recorded->trimmed().isEmpty())
        return target;
    target.recorded = true;
    // Both as the points file DRC read: the same curve gives the same text.
    const QString now = Targets::pointsFileText(current, rate.toInt(), QStringLiteral("\n"));
    target.differs = recorded->trimmed() != now.trimmed();
    if (target.differs)
        target.decibels = ResponseAnalysis::targetDecibels(pointsOf(*recorded), ResponseAnalysis::displayFrequencies());
    return target;
}
