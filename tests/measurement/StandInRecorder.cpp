// A stand-in for the sweep recorder, so that discovery and recording can be
// driven without sound hardware. It takes the recorder's command lines:
//   -l                                   prints "report.txt" beside itself
//   -c RATE SECONDS OUT:DEV IN:DEV       the level check: prints
//                                        "console-levels-OUT.txt" beside
//                                        itself (or one level line without
//                                        one), then the end line on a clean
//                                        end
//   OUTFILE RATE 20 21000 45 OUT:DEV IN:DEV [--timing-reference=CH]
//                                        prints "console-OUTFILE.txt" beside
//                                        itself (or a plain peak line without
//                                        one), a line at a time, then writes
//                                        an impulse response to OUTFILE in the
//                                        working directory as the recorder
//                                        does: full length, a pulse of 0.5
//                                        100 samples after time zero, noise
//                                        at -80 dBFS.
// Lines of the console file that begin with "@" change what it does:
//   @sleep MS      waits before the next line
//   @await NAME    waits until a file NAME appears beside it (a test's cue)
//   @delay N       the pulse arrives N samples later
//   @silent        the recording heard nothing: the file is all zeros
//   @short         the file is cut off at half its length
//   @nofile        no file is written (a failed run)
//   @empty         the file is written empty
//   @cutsample     the file ends two bytes into its last sample
//   @nan           one sample after the pulse is not a number
//   @peak A        the pulse's height
//   @noise DB      the noise's level in dBFS
//   @exit N        ends with status N
//   @abort         (level check) crashes there
// Every call appends its own file name and its arguments to "calls.txt"
// beside itself. It needs no library of its own, so a copy runs from any
// folder.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path myself()
{
#ifdef _WIN32
    wchar_t buffer[MAX_PATH];
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return fs::path(buffer);
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

bool printFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path self = myself();
    const fs::path folder = self.parent_path();
    const std::vector<std::string> arguments(argv + 1, argv + argc);

    {
        std::ofstream calls(folder / "calls.txt", std::ios::app);
        calls << self.filename().string();
        for (const std::string &argument : arguments)
            calls << ' ' << argument;
        calls << '\n';
    }

    if (arguments.size() == 1 && arguments[0] == "-l") {
        printFile(folder / "report.txt");
        return 0;
    }
    if (arguments.size() == 5 && arguments[0] == "-c") {
        const std::string channel = arguments[3].substr(0, arguments[3].find(':'));
        std::ifstream console(folder / ("console-levels-" + channel + ".txt"), std::ios::binary);
        if (!console)
            std::printf("Level: peak -12.0 dBFS, rms -24.0 dBFS\n");
        int status = 0;
        for (std::string line; console && std::getline(console, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::istringstream directive(line.substr(line.empty() ? 0 : 1));
            std::string word;
            if (line.empty() || line[0] != '@') {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            } else if (directive >> word; word == "await") {
                std::string name;
                directive >> name;
                while (!fs::exists(folder / name))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else if (word == "exit") {
                directive >> status;
            } else if (word == "abort") {
                std::abort();
            }
        }
        // The recorder's words for a check that ran to its end.
        if (status == 0)
            std::printf("Level check ended: time is up\n");
        return status;
    }
    // The options (a timing reference, a filter to play through) follow the seven arguments.
    bool options = arguments.size() >= 7 && arguments.size() <= 10;
    for (std::size_t i = 7; options && i < arguments.size(); ++i)
        options = arguments[i].rfind("--", 0) == 0;
    if (!options) {
        std::fprintf(stderr, "usage: rec_imp -l | OUTFILE RATE 20 21000 45 OUTCH:OUTDEV INCH:INDEV\n");
        return 2;
    }

    std::printf("Recording %s at %s Hz\n", arguments[0].c_str(), arguments[1].c_str());
    std::fflush(stdout);

    const int rate = std::stoi(arguments[1]);
    bool silent = false, shortFile = false, noFile = false, emptyFile = false, cutSample = false, notANumber = false;
    double peak = 0.5, noiseDb = -80.0;
    int delay = 0;
    int status = 0;
    std::ifstream console(folder / ("console-" + arguments[0] + ".txt"), std::ios::binary);
    if (!console)
        std::printf("Peak Mic level ( -6.02 dB)\n");
    for (std::string line; console && std::getline(console, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] != '@') {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            continue;
        }
        std::istringstream directive(line.substr(1));
        std::string word;
        directive >> word;
        if (word == "sleep") {
            int milliseconds = 0;
            directive >> milliseconds;
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        } else if (word == "await") {
            std::string name;
            directive >> name;
            while (!fs::exists(folder / name))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (word == "delay") {
            directive >> delay;
        } else if (word == "silent") {
            silent = true;
        } else if (word == "short") {
            shortFile = true;
        } else if (word == "nofile") {
            noFile = true;
        } else if (word == "empty") {
            emptyFile = true;
        } else if (word == "cutsample") {
            cutSample = true;
        } else if (word == "nan") {
            notANumber = true;
        } else if (word == "peak") {
            directive >> peak;
        } else if (word == "noise") {
            directive >> noiseDb;
        } else if (word == "exit") {
            directive >> status;
        }
    }
    std::fflush(stdout);
    if (noFile)
        return status;

    std::vector<float> samples(rate > 48000 ? 262144 : 131072, 0.0f);
    if (!silent) {
        // Noise of exactly that RMS: a random sign at a fixed height.
        const float noise = static_cast<float>(std::pow(10.0, noiseDb / 20.0));
        std::uint32_t state = 12345;
        for (float &sample : samples) {
            state = state * 1664525u + 1013904223u;
            sample = (state & 0x80000000u) ? noise : -noise;
        }
        samples[static_cast<std::size_t>(rate / 10 + 100 + delay)] = static_cast<float>(peak);
    }
    if (notANumber)
        samples[static_cast<std::size_t>(rate / 10 + 200 + delay)] = std::nanf("");
    if (shortFile)
        samples.resize(samples.size() / 2);
    if (emptyFile)
        samples.clear();
    std::ofstream impulse(arguments[0], std::ios::binary);
    if (!impulse) {
        std::fprintf(stderr, "cannot write %s\n", arguments[0].c_str());
        return 1;
    }
    // Little-endian 32-bit float, as the recorder writes on every machine we build for.
    impulse.write(reinterpret_cast<const char *>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(float) - (cutSample ? 2 : 0)));
    return status;
}
