/*
 * Starts PortAudio, settles on the one host API that the build calls for and copies what PortAudio
 * says about its devices into a list. All of that happens in the constructor, which reports a
 * PortAudio failure as a sentence in problem_ and returns early, so a caller has to look at
 * problem() before using the list. The destructor shuts PortAudio down again, so PortAudio indices
 * taken from the list are of use only while the object lives.
 */
#include "AudioHost.h"

#include "QuietStderr.h"

#include <portaudio.h>

#include <algorithm>
#include <cctype>

AudioHost::AudioHost(Build build)
{
    {
        // ALSA and JACK print pages of probe chatter while PortAudio starts;
        // it would bury the report and means nothing to the user.
        QuietStderr quiet;
        const PaError err = Pa_Initialize();
        if (err != paNoError) {
            problem_ = std::string("PortAudio could not start: ") + Pa_GetErrorText(err);
            return;
        }
    }
    // Set only after Pa_Initialize succeeded, since Pa_Terminate must be paired with a successful
    // start. The early returns below keep it set, so the destructor still terminates.
    initialized_ = true;

    PaHostApiIndex api = -1;
    if (build == Build::DirectSound) {
#ifdef _WIN32
        // PortAudio's default on Windows is MME; this build is named for DirectSound.
        api = Pa_HostApiTypeIdToHostApiIndex(paDirectSound);
        if (api < 0)
            api = Pa_GetDefaultHostApi();
#else
        api = Pa_GetDefaultHostApi();
#endif
        if (api < 0) {
            problem_ = "No default sound host API is available";
            return;
        }
    } else {
#ifdef _WIN32
        const PaHostApiTypeId wanted = paASIO;
        // PortAudio lists its ASIO host API whenever it was built with it, with
        // no devices when no driver is installed; absent, it was built without.
        const char *missing = "This rec_impAsio.exe was built without ASIO: its PortAudio has no ASIO host API "
                              "(that needs Steinberg's ASIO SDK). Use rec_impDS.exe, or a build made with the SDK";
#else
        const PaHostApiTypeId wanted = paJACK;
        const char *missing = "The ASIO build uses PortAudio's JACK host API here, which is not available "
                              "(is a JACK server running?)";
#endif
        api = Pa_HostApiTypeIdToHostApiIndex(wanted);
        if (api < 0) {
            problem_ = missing;
            return;
        }
    }
    const PaHostApiInfo *info = Pa_GetHostApiInfo(api);
    if (!info) {
        problem_ = "The sound host API gives no information";
        return;
    }
    hostApiName_ = info->name;
    // An empty device list is a problem for the ASIO build alone; the DirectSound build goes on
    // with no devices.
    if (build == Build::Asio && info->deviceCount <= 0) {
        problem_ = "The " + hostApiName_ + " host API has no devices (is its server running?)";
        return;
    }
    for (int i = 0; i < info->deviceCount; ++i) {
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(api, i);
        // An entry without information is still added, with an empty name and no channels, so that
        // the numbers keep to the host API's own device order.
        const PaDeviceInfo *d = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
        Device device;
        device.number = i;
        device.portAudioIndex = index;
        if (d) {
            device.name = d->name ? d->name : "";
            device.maxInputChannels = d->maxInputChannels;
            device.maxOutputChannels = d->maxOutputChannels;
            device.defaultSampleRate = d->defaultSampleRate;
            device.inputLatency = d->defaultHighInputLatency;
            device.outputLatency = d->defaultHighOutputLatency;
        }
        devices_.push_back(device);
    }
}

AudioHost::~AudioHost()
{
    if (initialized_) {
        QuietStderr quiet;
        Pa_Terminate();
    }
}

const AudioHost::Device *AudioHost::device(int number) const
{
    // A device whose PortAudio index is negative counts as absent. The pointer leads into
    // devices_, so it is valid no longer than this object.
    for (const auto &d : devices_)
        if (d.number == number && d.portAudioIndex >= 0)
            return &d;
    return nullptr;
}

AudioHost::Build AudioHost::buildFromProgramName(const std::string &argv0)
{
    // Only the file name counts, not the directories: tools/asio/rec_impDS.exe is cut to
    // rec_impDS.exe and gives DirectSound.
    const auto slash = argv0.find_last_of("/\\");
    std::string base = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
    return base.find("asio") != std::string::npos ? Build::Asio : Build::DirectSound;
}
