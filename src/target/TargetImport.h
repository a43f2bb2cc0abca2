#pragma once

#include "FrequencyAmplitudePoints.h"

#include <QString>
#include <memory>
#include <vector>

// A points file taken in as the target curve. Every point keeps its own
// frequency (in whole hertz, as the editor's are) and level; only the ends
// every curve needs are added where the file lacks them: (0, -30) and
// (10, -10) before a file that starts above 10 Hz, and the two end columns
// after a file that stops at or below 20 kHz. Points a file puts above
// 20 kHz are its own rate's end frequencies and go onto the end columns.
class TargetImport {
public:
    struct Point {
        double frequency;
        double decibels;
    };
    // What the curve must fit: the editor's fewest points and lowest level,
    // and the highest frequency the settings keep.
    struct Limits {
        int fewestPoints;
        double lowestLevel;
        double highestFrequency;
    };

    static TargetImport from(const std::vector<Point> &read, const Limits &limits);

    bool isValid() const { return faultText.isEmpty(); }
    // Why the file cannot be the curve, in words that follow "it "
    // ("has a frequency above 1 MHz"); empty when it can.
    QString fault() const { return faultText; }
    // The curve, with the points added; none when the file was refused.
    std::shared_ptr<FrequencyAmplitudePoints> points() const { return curve; }
    // The frequencies added, in rising order.
    const std::vector<long long> &added() const { return addedHz; }
    // "Imported 5 points from x.txt; added the end points at 0, 10, 21000 and 22050 Hz".
    QString summary(const QString &fileName) const;

    // Above this a file's point is one of its rate's end frequencies.
    static constexpr double highestOwnFrequency = 20000.0;

private:
    void refuseWhatCannotBeShown(const std::vector<Point> &read, const Limits &limits);
    void build(const std::vector<Point> &read);

    QString faultText;
    std::shared_ptr<FrequencyAmplitudePoints> curve;
    std::vector<long long> addedHz;
    std::size_t readCount = 0;
};
