/*
 * Finds out which of the fixed rates a device takes by asking PortAudio about formats, without
 * opening a stream. probe puts each rate through tryRate and fills a record. For an unusable
 * device it returns early with the reason in problem and does not set probed.
 */
#include "DeviceProbe.h"

#include "QuietStderr.h"

#include <portaudio.h>

#include <algorithm>

namespace {

// Each direction is asked about separately, with at most two channels, and one the device lacks is
// skipped: with 8 outputs and no inputs, only a two-channel output is tried. The first refusal is
// returned, output before input.
PaError tryRate(const AudioHost::Device &device, double rate)
{
    PaStreamParameters in{device.portAudioIndex, std::min(device.maxInputChannels, 2), paFloat32, device.inputLatency,
                          nullptr};
    PaStreamParameters out{device.portAudioIndex, std::min(device.maxOutputChannels, 2), paFloat32,
                           device.outputLatency, nullptr};
    if (device.maxOutputChannels > 0) {
        const PaError err = Pa_IsFormatSupported(nullptr, &out, rate);
        if (err != paFormatIsSupported)
            return err;
    }
    if (device.maxInputChannels > 0) {
        const PaError err = Pa_IsFormatSupported(&in, nullptr, rate);
        if (err != paFormatIsSupported)
            return err;
    }
    return paFormatIsSupported;
}

} // namespace

namespace DeviceProbe {

ReportText::DeviceRecord probe(const AudioHost::Device &device)
{
    ReportText::DeviceRecord record;
    record.number = device.number;
    record.name = device.name;
    if (device.portAudioIndex < 0) {
        record.problem = "the host gives no information about this device";
        return record;
    }
    if (device.maxInputChannels <= 0 && device.maxOutputChannels <= 0) {
        record.problem = "the device has neither input nor output channels";
        return record;
    }

    QuietStderr quiet;
    // Keeps the latest refusal. It is consulted only when no rate was accepted, and is then the
    // answer for the last rate, 96000.
    PaError lastError = paNoError;
    for (int rate : rates) {
        const PaError err = tryRate(device, rate);
        if (err == paFormatIsSupported)
            record.sampleRates.push_back(rate);
        else
            lastError = err;
    }
    // A device that refuses every rate only because of the rate is still a
    // working device; one that cannot even be opened at its own rate is not.
    if (record.sampleRates.empty() && lastError != paInvalidSampleRate) {
        const PaError own = tryRate(device, device.defaultSampleRate);
        if (own != paFormatIsSupported) {
            record.problem = Pa_GetErrorText(own);
            return record;
        }
    }
    record.probed = true;
    record.outputChannels = device.maxOutputChannels;
    record.inputChannels = device.maxInputChannels;
    return record;
}

} // namespace DeviceProbe
