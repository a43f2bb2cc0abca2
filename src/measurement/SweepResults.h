#pragma once

#include <QString>
#include <optional>

// What the recorder's console output says about the two recordings.
class SweepResults {
public:
    enum class PeakColour { DarkGreen, Orange, Red };

    struct ChannelResult {
        QString text;
        PeakColour colour;
    };

    // Orange from -3 dB up (close to clipping) and from -35 to -20 dB (too
    // quiet for a clean measurement), red at -35 dB and below, dark green in
    // between.
    static PeakColour colourOfPeak(double peak);

    // The two kinds of result line, told apart by their beginnings.
    static bool isPeakLine(const QString &line);
    static bool isClippingWarning(const QString &line);

    // Reads "recordSweepOutput.txt" in the working directory, passing each
    // line on to standard output. Peak lines and clipping warnings belong to
    // the left recording until the first of them is seen, to the right one
    // afterwards. A line that cannot be read ends the parse, keeping what came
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
