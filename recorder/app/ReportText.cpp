/*
 * Builds the recorder's output lines from plain values and returns them as strings; it prints
 * nothing and keeps no state. Device records and level lines format numbers to set widths or
 * decimals, while a failed run gets a fixed reason from failureReason, which failureLine puts
 * behind the common prefix. The longer messages at the end explain a spoiled measurement in words
 * and take their figures from the caller unchecked.
 */
#include "ReportText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ReportText {

std::string deviceRecord(const DeviceRecord &device)
{
    // Quillet reads the name up to a second "=", so one in the name would cut it.
    std::string name = device.name;
    // Line breaks become blanks, as one inside the name would split its line: "A=B" turns into
    // "A-B".
    for (char &c : name)
        if (c == '=' || c == '\r' || c == '\n')
            c = c == '=' ? '-' : ' ';

    std::string text = "Device: #" + std::to_string(device.number) + "#\n";
    text += "Name = " + name + "\n";
    // Without a successful probe the channel counts and rates are left out. The record still ends
    // with an empty line, as a complete one does.
    if (!device.probed) {
        text += "Probe Status = Unsuccessful\n";
        if (!device.problem.empty())
            text += "Problem: " + device.problem + "\n";
        return text + "\n";
    }
    text += "Probe Status = Successful\n";
    text += "Output Channels = " + std::to_string(device.outputChannels) + "\n";
    text += "Input Channels = " + std::to_string(device.inputChannels) + "\n";
    text += "Supported sample rates =";
    // Each rate brings its own leading blank, so the line has no trailing one: "= 44100 48000".
    for (int rate : device.sampleRates)
        text += " " + std::to_string(rate);
    return text + "\n\n";
}

std::string peakValueText(double peakMagnitude)
{
    // 1.0 is 0 dB and 0.5 is about -6.02 dB. Zero or NaN fails the comparison and becomes minus
    // infinity, which the last branch below limits to " -999".
    const double db = peakMagnitude > 0.0 ? 20.0 * std::log10(peakMagnitude) : -HUGE_VAL;
    char buffer[32];
    // The decimals shrink as the number grows, to hold the width. Each limit sits where rounding
    // would add a digit: -9.996 with two decimals would read "-10.00", six characters, so it goes
    // to the next form as "-10.0". Levels from 10 dB up read 9.999.
    if (db > -0.005)
        std::snprintf(buffer, sizeof buffer, "%.3f", std::max(db, 0.0) < 10.0 ? std::max(db, 0.0) : 9.999);
    else if (db > -9.995)
        std::snprintf(buffer, sizeof buffer, "%.2f", db);
    else if (db > -99.95)
        std::snprintf(buffer, sizeof buffer, "%.1f", db);
    else
        std::snprintf(buffer, sizeof buffer, "%5.0f", std::max(db, -999.0));
    return buffer;
}

std::string peakMicLevelLine(double peakMagnitude)
{
    return "Peak Mic level ( " + peakValueText(peakMagnitude) + " dB)";
}

std::string levelLine(double peakMagnitude, double rmsMagnitude)
{
    // The width is free here, unlike in the peak value. 0.5 reads -6.0, and 0.0000001, which would
    // be -140, reads -120.0.
    const auto dbfs = [](double magnitude) {
        constexpr double floor = -120.0;
        return magnitude > 0.0 ? std::max(20.0 * std::log10(magnitude), floor) : floor;
    };
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Level: peak %.1f dBFS, rms %.1f dBFS", dbfs(peakMagnitude),
                  dbfs(rmsMagnitude));
    return buffer;
}

const char *failureReason(Failure failure)
{
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a new one. error shares the final return with values outside the enum.
    switch (failure) {
    case Failure::droppedInput:
        return "the sound stream dropped input";
    case Failure::droppedOutput:
        return "the sound stream dropped output";
    case Failure::stopped:
        return "the sound stream stopped";
    case Failure::interrupted:
        return "the run was interrupted";
    case Failure::device:
        return "the sound device could not be used";
    case Failure::commandLine:
        return "the command line was not valid";
    case Failure::fileNotWritten:
        return "the impulse file could not be written";
    case Failure::noReference:
        return "the timing reference was not heard";
    case Failure::silence:
        return "the input was silent";
    case Failure::filter:
        return "the filter could not be used";
    case Failure::error:
        break;
    }
    return "the recorder stopped on an error";
}

std::string failureLine(Failure failure)
{
    return std::string(failurePrefix()) + failureReason(failure);
}

namespace {

// format goes to snprintf as it is, so it has to hold exactly one conversion, and that for a
// double. Text beyond 63 characters is cut.
std::string fixed(double value, const char *format)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::string markersSlippedMessage(double ms, int rate)
{
    return "The sound stream dropped input: the recording slipped by " + fixed(ms, "%.1f ms") +
           " against the playback between the clock markers, more than two clocks at one rate drift (audio the host "
           "lost or made up without saying so, or devices not both at " +
           std::to_string(rate) + " Hz)";
}

std::string sweepSlippedMessage(double samples, int rate)
{
    // The plus flag keeps the direction visible: 2.5 reads "+2.5" and -2.5 reads "-2.5".
    return "The sound stream dropped input: within the sweep the recording slipped against the playback (its high "
           "band " +
           fixed(samples, "%+.1f") + " samples off the clock markers at " + std::to_string(rate) +
           " Hz, where a drift lines both up; audio the host lost or made up without saying so)";
}

std::string referenceMovedMessage(double ms, long long samples)
{
    // ms and samples are the same shift in two units and nothing here converts between them, so
    // the caller has to pass a matching pair: 48 samples at 48000 Hz go with 1.0 ms.
    return "The sound stream dropped input: the host's delay moved by " + fixed(ms, "%.1f ms") + " (" +
           std::to_string(samples) + " samples)" +
           " between the timing reference and the sweep (audio the host lost or made up without saying so)";
}

std::string referenceNotHeardMessage(int channel, double clarity)
{
    return "The timing reference on channel " + std::to_string(channel) + " was not heard (its pulse stands only " +
           std::to_string(clarity) + " times above the rest; is that speaker connected and loud enough?)";
}

} // namespace ReportText
