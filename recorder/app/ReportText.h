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

} // namespace ReportText
