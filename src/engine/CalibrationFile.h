#pragma once

#include <QString>
#include <vector>

// A measurement microphone's calibration file, read from any of the text forms
// vendors ship, and written again in the one form DRC reads.
//
// Vendors' files carry header lines (quoted titles, "Sens Factor =-1.2dB",
// '*' or '#' comments), separate their columns by spaces, tabs, commas or
// semicolons, and often add a phase column. DRC takes none of that, and it
// also needs the curve to span 0 Hz to half the sampling rate, which no
// vendor's file does; so Quillet never hands DRC the user's file itself.
class CalibrationFile {
public:
    struct Point {
        double frequency;
        double decibels;
    };

    // No level may lie further than this from the median of the curve's levels.
    static constexpr double largestSpreadDecibels = 60.0;

    // Reads the file at `path` (a file-system path). A file that cannot be
    // used gives an object whose fault() names the cause.
    static CalibrationFile read(const QString &path);
    // The same rules on text already in memory.
    static CalibrationFile parse(const QString &text);

    bool isValid() const { return faultText.isEmpty(); }
    // What is wrong, in words for the user ("holds no frequency and level
    // pairs"); empty when the file is usable.
    QString fault() const { return faultText; }
    const std::vector<Point> &points() const { return curve; }

    // "612 points, 10 Hz–20 kHz", for the tab's label.
    QString summary() const;

    // The curve as DRC's points text for `samplingRate`: ascending, from a
    // 0 Hz point to a rate/2 point, both holding the nearest end level; points
    // at or beyond rate/2 give way to that end point. Lines end in `eol`.
    QString drcText(int samplingRate, const QString &eol) const;

    // Writes drcText() to `path` through a temporary file, checked, that replaces the
    // earlier file only once it is complete, so a failed write leaves the
    // previous good file. On failure returns false with the cause in `error`.
    bool writeDrcFile(const QString &path, int samplingRate, QString *error) const;

    // Reads the user's file `chosen` and writes its DRC form for
    // `samplingRate` to `converted` (both file-system paths). False with the
    // cause in `why`, naming the file at fault: "the calibration file cal.txt
    // holds no frequency and level pairs".
    static bool convertForDrc(const QString &chosen, const QString &converted, int samplingRate, QString *why);

private:
    std::vector<Point> curve;
    QString faultText;
};
