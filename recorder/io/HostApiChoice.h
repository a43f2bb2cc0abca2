#pragma once

#include <portaudio.h>

#include <string>
#include <vector>

// Which of PortAudio's host APIs a build of the recorder opens. The name a
// user picks (the DirectSound or the ASIO build) has to mean that driver on
// Windows, where PortAudio's default would be MME; elsewhere the system's
// default serves the DirectSound build and JACK stands in for ASIO.
class HostApiChoice {
public:
    enum class Build { DirectSound, Asio };
    enum class System { Windows, Other };

#ifdef _WIN32
    static constexpr System thisSystem = System::Windows;
#else
    static constexpr System thisSystem = System::Other;
#endif

    struct Choice {
        int index = -1;      // into `available`; -1 when none of the wanted ones is there
        std::string note;    // says so when a stand-in was taken
        std::string problem; // why there is none, in plain words
    };

    // `available` lists the host APIs' type ids in PortAudio's own order (the
    // host API index is the position), `defaultIndex` is PortAudio's default.
    static Choice choose(Build build, System system, const std::vector<PaHostApiTypeId> &available, int defaultIndex);
};
