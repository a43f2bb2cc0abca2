#pragma once

#include <QString>
#include <QVector>

class FrequencyAmplitudePoints;

// The target a finished filter was made for, read from the record its run
// left beside it. A filter is judged against its own target: after an edit
// of the curve, the filters made before it would otherwise look worse (or
// better) than they are. A filter without a record (made before records
// were written) is judged against the current target.
class FilterTarget {
public:
    // The filter's target on the display frequencies.
    QVector<double> decibels;
    // Whether the filter's record names its target.
    bool recorded = false;
    // Whether that target is another than `current` at the filter's rate.
    bool differs = false;

    static FilterTarget of(const QString &root, const QString &rate, const QString &filterName,
                           const FrequencyAmplitudePoints &current, const QVector<double> &currentDecibels);
    // The points of a points file's text ("frequency level" lines); the
    // lines that are not such a pair are passed over.
    static FrequencyAmplitudePoints pointsOf(const QString &pointsText);
};
