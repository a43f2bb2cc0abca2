// Stands in for drc.exe and sox.exe in a test tool folder. It appends one line
// per call to the log named in "fake-tool.cfg" beside it (tool, working
// directory, arguments, all separated by tabs) and leaves the file a real run
// would leave, so the runs can be checked without the real tools' minutes.
//
// fake-tool.cfg, one setting a line:
//   log=<file>                the call log
//   print=<line>              drc prints this line on every call
//   left-print=<line>         ... only for the left channel
//   right-print=<line>        ... only for the right channel
//   skip-output-for=<text>    drc writes no result when an argument holds <text>
//   wait-for=<file>           drc waits (up to a minute) until <file> exists
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path ownPath(const char *argv0)
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        self = fs::absolute(argv0);
    return self;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path self = ownPath(argv[0]);
    const std::string tool = self.filename().string();
    std::vector<std::string> args(argv + 1, argv + argc);

    std::string log, waitFor;
    std::vector<std::string> print, leftPrint, rightPrint, skipFor;
    std::ifstream config(self.parent_path() / "fake-tool.cfg");
    for (std::string line; std::getline(config, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "log")
            log = value;
        else if (key == "print")
            print.push_back(value);
        else if (key == "left-print")
            leftPrint.push_back(value);
        else if (key == "right-print")
            rightPrint.push_back(value);
        else if (key == "wait-for")
            waitFor = value;
        else if (key == "skip-output-for")
            skipFor.push_back(value);
    }

    if (!log.empty()) {
        std::ofstream out(log, std::ios::app);
        out << tool << '\t' << fs::current_path().string();
        for (const auto &a : args)
            out << '\t' << a;
        out << '\n';
    }

    if (startsWith(tool, "drc")) {
        bool left = false, right = false, skip = false;
        std::string result;
        for (const auto &a : args) {
            if (startsWith(a, "--BCInFile=Left"))
                left = true;
            if (startsWith(a, "--BCInFile=Right"))
                right = true;
            if (startsWith(a, "--PSOutFile="))
                result = a.substr(12);
            for (const auto &s : skipFor)
                skip = skip || a.find(s) != std::string::npos;
        }
        // Lets a test act while a run is known to be inside a tool.
        for (int i = 0; !waitFor.empty() && !fs::exists(waitFor) && i < 6000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::cout << "DRC stand-in\n";
        for (const auto &l : print)
            std::cout << l << '\n';
        for (const auto &l : left ? leftPrint : std::vector<std::string>())
            std::cout << l << '\n';
        for (const auto &l : right ? rightPrint : std::vector<std::string>())
            std::cout << l << '\n';
        if (!result.empty() && !skip) {
            std::ofstream out(result, std::ios::binary);
            const float samples[4] = {left ? 1.0f : 2.0f, 0.5f, 0.25f, 0.0f};
            out.write(reinterpret_cast<const char *>(samples), sizeof samples);
        }
        return 0;
    }

    if (startsWith(tool, "sox")) {
        // Like SoX: no output when an input is missing.
        for (const auto &a : args) {
            if (a.size() > 4 && a.compare(a.size() - 4, 4, ".pcm") == 0 && !fs::exists(a)) {
                std::cerr << "sox FAIL: can't open input file " << a << '\n';
                return 2;
            }
        }
        if (!args.empty()) {
            std::ofstream out(args.back(), std::ios::binary);
            out << "RIFF fake stereo";
        }
        return 0;
    }
    std::cerr << "unknown tool " << tool << '\n';
    return 1;
}
