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
//   empty-output-for=<text>   ... an empty result
//   cut-output-for=<text>     ... half the samples, as a full disk leaves it
//   silent-output-for=<text>  ... a whole result at -70 dBFS
//   nan-output-for=<text>     ... a whole result with one sample not a number
//   wait-for=<file>           drc waits (up to a minute) until <file> exists
//   wait-only-for=<text>      ... only when an argument holds <text>
//   sox-writes=<what>         sox writes "none", an "empty" file, a "cut" one
//                             (half the samples) or a "mono" one
//
// DRC writes as many samples as the base file's PSOutWindow (or the shipped
// value for the rate) asks, and its test convolution, all made from the
// points file it was given, so a run that read another's points file shows; SoX really merges the
// two raw files into a 32-bit float WAV, so the runs' checks see what the
// real tools leave.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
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

bool holdsAny(const std::string &text, const std::vector<std::string> &parts)
{
    for (const auto &p : parts)
        if (text.find(p) != std::string::npos)
            return true;
    return false;
}

// PSOutWindow of the base file, else what the shipped files hold for the rate.
long windowOf(const std::string &baseFile, const std::string &rate)
{
    long window = std::stol(rate.empty() ? "44100" : rate) > 48000 ? 131072 : 65536;
    std::ifstream in(baseFile);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.find("PSOutWindow") == std::string::npos || line.find("PSOutWindow") > eq)
            continue;
        window = std::stol(line.substr(eq + 1));
    }
    return window;
}

std::vector<char> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

void put16(std::string &out, uint16_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path self = ownPath(argv[0]);
    const std::string tool = self.filename().string();
    std::vector<std::string> args(argv + 1, argv + argc);

    std::string log, waitFor, waitOnlyFor;
    std::string soxWrites;
    std::vector<std::string> print, leftPrint, rightPrint, skipFor, emptyFor, cutFor, silentFor, nanFor;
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
        else if (key == "wait-only-for")
            waitOnlyFor = value;
        else if (key == "skip-output-for")
            skipFor.push_back(value);
        else if (key == "empty-output-for")
            emptyFor.push_back(value);
        else if (key == "cut-output-for")
            cutFor.push_back(value);
        else if (key == "silent-output-for")
            silentFor.push_back(value);
        else if (key == "nan-output-for")
            nanFor.push_back(value);
        else if (key == "sox-writes")
            soxWrites = value;
    }

    if (!log.empty()) {
        std::ofstream out(log, std::ios::app);
        out << tool << '\t' << fs::current_path().string();
        for (const auto &a : args)
            out << '\t' << a;
        out << '\n';
    }

    if (startsWith(tool, "drc")) {
        bool left = false, right = false, skip = false, empty = false, cut = false, silent = false, nan = false;
        bool wait = waitOnlyFor.empty();
        std::string result, testConvolution, rate, points;
        for (const auto &a : args) {
            if (startsWith(a, "--BCInFile=Left"))
                left = true;
            if (startsWith(a, "--BCInFile=Right"))
                right = true;
            if (startsWith(a, "--BCInFile=")) {
                for (char c : a)
                    if (c >= '0' && c <= '9')
                        rate += c;
            }
            if (startsWith(a, "--PSOutFile="))
                result = a.substr(12);
            if (startsWith(a, "--TCOutFile="))
                testConvolution = a.substr(12);
            if (startsWith(a, "--PSPointsFile="))
                points = a.substr(15);
            wait = wait || (!waitOnlyFor.empty() && a.find(waitOnlyFor) != std::string::npos);
            skip = skip || holdsAny(a, skipFor);
            empty = empty || holdsAny(a, emptyFor);
            cut = cut || holdsAny(a, cutFor);
            silent = silent || holdsAny(a, silentFor);
            nan = nan || holdsAny(a, nanFor);
        }
        // Lets a test act while a run is known to be inside a tool.
        for (int i = 0; wait && !waitFor.empty() && !fs::exists(waitFor) && i < 6000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::cout << "DRC stand-in\n";
        for (const auto &l : print)
            std::cout << l << '\n';
        for (const auto &l : left ? leftPrint : std::vector<std::string>())
            std::cout << l << '\n';
        for (const auto &l : right ? rightPrint : std::vector<std::string>())
            std::cout << l << '\n';
        if (!result.empty() && !skip) {
            long samples = args.empty() ? 0 : windowOf(args.back(), rate);
            if (empty)
                samples = 0;
            else if (cut)
                samples /= 2;
            unsigned sum = 0;
            for (char c : readAll(points))
                sum = sum * 31 + static_cast<unsigned char>(c);
            std::vector<float> data(static_cast<size_t>(samples));
            for (size_t n = 0; n < data.size(); ++n)
                data[n] = (left ? 1.0f : 2.0f) / static_cast<float>(n + 1);
            if (!data.empty())
                data[0] = static_cast<float>(sum % 100000) / 100000.0f;
            float peak = 0.0f;
            for (float sample : data)
                peak = std::max(peak, std::abs(sample));
            for (float &sample : data)
                sample = silent && peak > 0.0f ? sample * (0.000316f / peak) : sample;
            if (nan && data.size() > 10)
                data[10] = std::nanf("");
            std::ofstream out(result, std::ios::binary);
            out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size() * 4));
        }
        if (!testConvolution.empty()) {
            std::ofstream out(testConvolution, std::ios::binary);
            const float samples[4] = {left ? 0.5f : 0.25f, 0.125f, 0.0f, 0.0f};
            out.write(reinterpret_cast<const char *>(samples), sizeof samples);
        }
        return 0;
    }

    if (startsWith(tool, "sox")) {
        // Like SoX: no output when an input is missing.
        std::vector<std::string> inputs;
        std::string rate = "44100";
        for (size_t i = 0; i < args.size(); ++i) {
            const auto &a = args[i];
            if (a == "-r" && i + 1 < args.size())
                rate = args[i + 1];
            if (a.size() > 4 && a.compare(a.size() - 4, 4, ".pcm") == 0) {
                if (!fs::exists(a)) {
                    std::cerr << "sox FAIL: can't open input file " << a << '\n';
                    return 2;
                }
                inputs.push_back(a);
            }
        }
        if (args.empty() || soxWrites == "none")
            return 0;
        std::ofstream out(args.back(), std::ios::binary);
        if (soxWrites == "empty")
            return 0;
        const std::vector<char> l = inputs.size() > 0 ? readAll(inputs[0]) : std::vector<char>();
        const std::vector<char> r = inputs.size() > 1 ? readAll(inputs[1]) : std::vector<char>();
        const uint16_t channels = soxWrites == "mono" ? 1 : 2;
        const size_t frames = std::min(l.size(), r.size()) / 4;
        std::string data;
        for (size_t n = 0; n < frames; ++n) {
            data.append(&l[n * 4], 4);
            if (channels == 2)
                data.append(&r[n * 4], 4);
        }
        std::string head = "RIFF";
        put32(head, static_cast<uint32_t>(4 + 26 + 12 + 8 + data.size()));
        head += "WAVEfmt ";
        put32(head, 18);
        put16(head, 3);
        put16(head, channels);
        put32(head, static_cast<uint32_t>(std::stoul(rate)));
        put32(head, static_cast<uint32_t>(std::stoul(rate) * 4 * channels));
        put16(head, static_cast<uint16_t>(4 * channels));
        put16(head, 32);
        put16(head, 0);
        head += "fact";
        put32(head, 4);
        put32(head, static_cast<uint32_t>(frames));
        head += "data";
        put32(head, static_cast<uint32_t>(data.size()));
        if (soxWrites == "cut")
            data.resize(data.size() / 2);
        out << head << data;
        return 0;
    }
    std::cerr << "unknown tool " << tool << '\n';
    return 1;
}
