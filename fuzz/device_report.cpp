// The recorder's device report: whatever the recorder, a driver's device
// names or a cut-off run leave in it.
#include "ScratchFolder.h"
#include "measurement/SoundInterfaceParser.h"

#include <QStringList>

// Stores the input where the parser looks for a report, parses it, and checks the three device
// lists the parser hands out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScratchFolder::enter();
    ScratchFolder::write(SoundInterfaceParser::reportFileName, data, size);
    const SoundInterfaceParser parser = SoundInterfaceParser::ofExistingReport();
    static const QStringList rates{"44100", "48000", "88200", "96000"};
    for (const auto &device : parser.getAllSoundInterfaces()) {
        // Starting at -1 lets one comparison catch three cases: a rate outside the list has index
        // -1 and fails, and so does a repeat or a step back. For 44100 and then 96000, indexes 0
        // and 3 pass.
        qsizetype last = -1;
        for (const QString &rate : device->getSupportedSampleRates()) {
            const qsizetype at = rates.indexOf(rate);
            ScratchFolder::check(at > last, "supported rates are Quillet's own, each once, in rising order");
            last = at;
        }
    }
    for (const auto &device : parser.getPlaybackInterfaces())
        ScratchFolder::check(device->getOutputChannels() > 0, "every playback device has an output channel");
    for (const auto &device : parser.getRecordingInterfaces())
        ScratchFolder::check(device->getInputChannels() > 0, "every recording device has an input channel");
    return 0;
}
