#pragma once

#include "tools/ToolFolder.h"

#include <QString>
#include <optional>

// What the recorder's console output says about the two recordings.
class SweepResults {
public:
    enum class PeakColour { DarkGreen, Orange, Red };

    struct ChannelResult {
        QString text;
        PeakColour colour;
        bool failed = false; // the recorder said the measurement failed
    };

    // A record run's one result line is a peak line, the clipping warning or
    // this prefix followed by a blank and the reason, such as "Measurement
    // failed: the sound stream dropped input".
    static inline const QString failurePrefix = QStringLiteral("Measurement failed:");

    // A few words for a label: "dropouts" for the reason above. A reason the
    // recorder does not print today is shown as it stands.
    static QString failureSummary(const QString &reason);
    // "Left channel peak: failed (dropouts)", in red.
    static ChannelResult failedResult(ToolFolder::Speaker speaker, const QString &reason);

    // Orange from -3 dB up (close to clipping) and from -35 to -20 dB (too
    // quiet for a clean measurement), red at -35 dB and below, dark green in
    // between.
    static PeakColour colourOfPeak(double peak);

    // The two kinds of result line, told apart by their beginnings.
    static bool isPeakLine(const QString &line);
    static bool isClippingWarning(const QString &line);

    // Reads "recordSweepOutput.txt" in the working directory, passing each
    // line on to standard output. Result lines (peak lines, clipping warnings
    // and failure lines) belong to the left recording until the first of them
    // is seen, to the right one afterwards. A line that cannot be read ends the parse, keeping what came
    // before it.
    static SweepResults parseFile(const QString &fileName);

    bool fileFound() const { return found; }
    const std::optional<ChannelResult> &left() const { return leftResult; }
    const std::optional<ChannelResult> &right() const { return rightResult; }

private:
    bool found = false;
    std::optional<ChannelResult> leftResult;
    std::optional<ChannelResult> rightResult;
};
