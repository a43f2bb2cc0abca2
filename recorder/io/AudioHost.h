#pragma once

#include "HostApiChoice.h"

#include <string>
#include <vector>

// PortAudio opened on the host API that one build of the recorder stands for
// (HostApiChoice says which).
class AudioHost {
public:
    using Build = HostApiChoice::Build;

    struct Device {
        int number = -1; // index within the host API: what the command line uses
        int portAudioIndex = -1;
        std::string name;
        int maxInputChannels = 0;
        int maxOutputChannels = 0;
        double defaultSampleRate = 0.0;
        double inputLatency = 0.0;
        double outputLatency = 0.0;
    };

    explicit AudioHost(Build build);
    ~AudioHost();
    AudioHost(const AudioHost &) = delete;
    AudioHost &operator=(const AudioHost &) = delete;

    // Empty when the host API is usable; otherwise the reason, said plainly.
    const std::string &problem() const { return problem_; }
    const std::string &hostApiName() const { return hostApiName_; }
    // Set when the build had to take a stand-in for its own host API.
    const std::string &note() const { return note_; }
    const std::vector<Device> &devices() const { return devices_; }
    const Device *device(int number) const;

    static Build buildFromProgramName(const std::string &argv0);

private:
    bool initialized_ = false;
    std::string problem_;
    std::string hostApiName_;
    std::string note_;
    std::vector<Device> devices_;
};
