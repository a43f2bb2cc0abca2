/*
 * Reads the recorder's console output into one coloured label per speaker. parseFile walks the
 * lines once, recognises clipping warnings, failure lines and peak lines by their beginnings, and
 * gives the first such line to the left speaker and later ones to the right, echoing lines to
 * standard output as it goes. Peak lines pass through peakText and colourOfPeak, failure lines
 * through failedResult and failureSummary. SweepProgress uses the same peak and clipping tests, so
 * both recognise those lines alike.
 */
#include "SweepResults.h"

#include "RecorderProgram.h"
#include "tools/Diagnostics.h"

#include <cmath>

namespace {

const QLatin1String clippingWarning("Warning: Probable clipping occurred on microphone input");
const QLatin1String peakLine("Peak Mic level");

// The recorder writes "Peak Mic level ( -6.02 dB)": the value starts two
// characters after "(" and the unit takes the two before ")". At most five
// characters are kept, which also drops the blank before the unit.
std::optional<QString> peakText(const QString &line)
{
    // In the line quoted above, "(" is at 15 and ")" at 25, so start is 17, end is 23, and "-6.02
    // " is cut to "-6.02". A value of -12.34 is cut to "-12.3".
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype close = line.indexOf(QLatin1Char(')'));
    const qsizetype start = open + 2;
    const qsizetype end = close - 2;
    if (close < 0 || start > line.size() || end < start)
        return std::nullopt;
    return line.mid(start, end - start).left(5);
}

// The recorder's reasons, letter for letter, and what a label says of them.
struct Summary {
    QLatin1String reason;
    QLatin1String words;
};
// Matched whole and case for case, so a reworded reason needs its row changed here, or the label
// shows the full text.
const Summary summaries[] = {
    {QLatin1String("the sound stream dropped input"), QLatin1String("dropouts")},
    {QLatin1String("the sound stream dropped output"), QLatin1String("dropouts")},
    {QLatin1String("the sound stream stopped"), QLatin1String("stream stopped")},
    {QLatin1String("the run was interrupted"), QLatin1String("interrupted")},
    {QLatin1String("the sound device could not be used"), QLatin1String("sound device")},
    {QLatin1String("the command line was not valid"), QLatin1String("command line")},
    {QLatin1String("the impulse file could not be written"), QLatin1String("file not written")},
    {QLatin1String("the timing reference was not heard"), QLatin1String("no timing reference")},
    {QLatin1String("the input was silent"), QLatin1String("silent input")},
    {QLatin1String("the filter could not be used"), QLatin1String("filter not usable")},
    {QLatin1String("the recorder stopped on an error"), QLatin1String("error")},
};

} // namespace

QString SweepResults::failureSummary(const QString &reason)
{
    // The text after the failure prefix still begins with a blank, which would defeat the
    // comparison.
    const QString trimmed = reason.trimmed();
    for (const Summary &s : summaries)
        if (trimmed == s.reason)
            return s.words;
    return trimmed.isEmpty() ? QStringLiteral("no reason given") : trimmed;
}

SweepResults::ChannelResult SweepResults::failedResult(ToolFolder::Speaker speaker, const QString &reason)
{
    // The last field marks a failed measurement, since red alone also stands for clipping and a
    // very low peak.
    return ChannelResult{ToolFolder::speakerName(speaker) + QStringLiteral(" channel peak: failed (") +
                             failureSummary(reason) + QLatin1Char(')'),
                         PeakColour::Red, true};
}

SweepResults::PeakColour SweepResults::colourOfPeak(double peak)
{
    // The tests run from loud to quiet, so each needs only its lower bound: -3 is orange, -3.1
    // dark green, -20 and -34.9 orange, and -35 red.
    if (peak >= -3.0)
        return PeakColour::Orange;
    if (peak > -20.0)
        return PeakColour::DarkGreen;
    if (peak > -35.0)
        return PeakColour::Orange;
    return PeakColour::Red;
}

bool SweepResults::isPeakLine(const QString &line)
{
    return line.startsWith(peakLine);
}

bool SweepResults::isClippingWarning(const QString &line)
{
    return line.startsWith(clippingWarning);
}

SweepResults SweepResults::parseFile(const QString &fileName)
{
    SweepResults results;
    const auto lines = RecorderProgram::readLines(fileName);
    // found stays false here, which sets a missing file apart from one without result lines.
    if (!lines) {
        RecorderProgram::toStandardOutput(QStringLiteral("Record sweep results file not found"));
        return results;
    }
    results.found = true;
    // Set by the first result line of whatever kind. With "Measurement failed: the input was
    // silent" followed by "Peak Mic level ( -6.02 dB)", the left label says failed (silent input)
    // and the right one shows -6.02 db in dark green.
    bool leftDone = false;
    for (qsizetype i = 0; i < lines->size(); ++i) {
        const QString &line = lines->at(i);
        if (isClippingWarning(line)) {
            if (!leftDone) {
                results.leftResult =
                    ChannelResult{QStringLiteral("Left channel clip: lower input level"), PeakColour::Red};
                leftDone = true;
            } else {
                results.rightResult =
                    ChannelResult{QStringLiteral("Right channel clip: lower input level"), PeakColour::Red};
            }
        }
        if (line.startsWith(failurePrefix)) {
            const QString reason = line.mid(failurePrefix.size());
            if (!leftDone) {
                results.leftResult = failedResult(ToolFolder::Speaker::left, reason);
                leftDone = true;
            } else {
                results.rightResult = failedResult(ToolFolder::Speaker::right, reason);
            }
        }
        if (isPeakLine(line)) {
            const auto text = peakText(line);
            // Returning here skips the echo below, so neither this line nor the ones after it
            // reach standard output; a left result already read stays.
            if (!text) {
                Diagnostics::report(QStringLiteral("%1, line %2: no peak value between \"(\" and \")\" in \"%3\".")
                                        .arg(fileName)
                                        .arg(i + 1)
                                        .arg(line));
                return results;
            }
            bool ok = false;
            const double peak = text->trimmed().toDouble(&ok);
            if (!ok || std::isnan(peak)) {
                Diagnostics::report(QStringLiteral("%1, line %2: the peak \"%3\" is not a number.")
                                        .arg(fileName)
                                        .arg(i + 1)
                                        .arg(*text));
                return results;
            }
            const PeakColour colour = colourOfPeak(peak);
            if (!leftDone) {
                results.leftResult =
                    ChannelResult{QStringLiteral("Left channel peak: ") + *text + QStringLiteral(" db"), colour};
                leftDone = true;
            } else {
                results.rightResult =
                    ChannelResult{QStringLiteral("Right channel peak: ") + *text + QStringLiteral(" db"), colour};
            }
        }
        RecorderProgram::toStandardOutput(line);
    }
    return results;
}
