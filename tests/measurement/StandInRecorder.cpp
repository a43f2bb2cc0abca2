// A stand-in for the sweep recorder, so that discovery and recording can be
// driven without sound hardware. It takes the recorder's command lines:
//   -l                                   prints "report.txt" beside itself
//   OUTFILE RATE 20 21000 45 OUT:DEV IN:DEV
//                                        writes a short impulse to OUTFILE in
//                                        the working directory and prints
//                                        "console-OUTFILE.txt" beside itself,
//                                        or a plain peak line without one.
// Every call appends its own file name and its arguments to "calls.txt"
// beside itself. It needs no library of its own, so a copy runs from any
// folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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
    if (arguments.size() != 7) {
        std::fprintf(stderr, "usage: rec_imp -l | OUTFILE RATE 20 21000 45 OUTCH:OUTDEV INCH:INDEV\n");
        return 2;
    }

    std::ofstream impulse(arguments[0], std::ios::binary);
    if (!impulse) {
        std::fprintf(stderr, "cannot write %s\n", arguments[0].c_str());
        return 1;
    }
    float samples[16] = {};
    samples[4] = 1.0f;
    impulse.write(reinterpret_cast<const char *>(samples), sizeof samples);
    impulse.close();

    std::printf("Recording %s at %s Hz\n", arguments[0].c_str(), arguments[1].c_str());
    std::fflush(stdout);
    if (!printFile(folder / ("console-" + arguments[0] + ".txt")))
        std::printf("Peak Mic level ( -6.02 dB)\n");
    return 0;
}
