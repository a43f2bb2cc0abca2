#pragma once

#include <string>
#include <vector>

// The lines the recorder prints for Quillet to read back. Quillet takes a
// device record line by line and the peak value by character positions, so
// these texts are fixed down to the blank.
namespace ReportText {

struct DeviceRecord {
    int number = -1;
    std::string name;
    bool probed = false;
    int outputChannels = 0;
    int inputChannels = 0;
    std::vector<int> sampleRates;
    std::string problem; // why the probe failed, printed after the record
};

std::string deviceRecord(const DeviceRecord &device);

// "Peak Mic level ( -6.02 dB)": the value always fills the five characters
// from two after "(" on, which is all Quillet keeps of it.
std::string peakMicLevelLine(double peakMagnitude);

// The five-character value used in that line.
std::string peakValueText(double peakMagnitude);

inline const char *clippingWarning()
{
    return "Warning: Probable clipping occurred on microphone input";
}

// "Level: peak -12.3 dBFS, rms -24.1 dBFS", a level check's reading of
// magnitudes; silence reads -120.0.
std::string levelLine(double peakMagnitude, double rmsMagnitude);

// Why a record run wrote no impulse file. Each has a fixed reason text that
// Quillet knows by heart and shortens for its label.
enum class Failure {
    droppedInput,
    droppedOutput,
    stopped,
    interrupted,
    device,
    commandLine,
    fileNotWritten,
    noReference,
    silence,
    filter,
    error,
};
inline constexpr Failure failures[] = {Failure::droppedInput,   Failure::droppedOutput, Failure::stopped,
                                       Failure::interrupted,    Failure::device,        Failure::commandLine,
                                       Failure::fileNotWritten, Failure::noReference,   Failure::silence,
                                       Failure::filter,         Failure::error};

inline const char *failurePrefix()
{
    return "Measurement failed: ";
}
const char *failureReason(Failure failure);
// "Measurement failed: the sound stream dropped input": a failed run's one
// line for Quillet, in place of the peak line or the clipping warning.
std::string failureLine(Failure failure);

// The error output's account of a spoiled measurement, for the user.
// The recording lies `ms` off the playback at the second clock marker.
std::string markersSlippedMessage(double ms, int rate);
// The sweep's high band lies `samples` off the markers' once the drift is corrected.
std::string sweepSlippedMessage(double samples, int rate);
// The host's delay moved by `ms` (`samples`) between the timing reference and the sweep.
std::string referenceMovedMessage(double ms, long long samples);
std::string referenceNotHeardMessage(int channel, double clarity);

} // namespace ReportText
