// Stands in for drc.exe, sox.exe and the sweep recorder while Quillet's
// scripts are replayed, once under a real cmd.exe (built with mingw-w64, run
// by wine) and once under Quillet's own interpreter (built natively), so the
// two runs can be compared. Every call appends a line to the file named by
// QUILLET_STANDIN_LOG: the tool, its working directory and each argument,
// tab-separated, in UTF-8 whatever code page the tool was started in. It
// then does just enough of the real tool's work for the next line to have
// something to read or move.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring wide(const std::string &text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring chars(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, chars.data(), size);
    return chars;
}
#endif

FILE *openFile(const std::string &path, const char *mode)
{
#ifdef _WIN32
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::vector<std::string> arguments(int argc, char **argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t **list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i)
        all.push_back(utf8(list[i]));
    LocalFree(list);
    return all;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

std::string workingDirectory()
{
#ifdef _WIN32
    wchar_t folder[4096];
    GetCurrentDirectoryW(4096, folder);
    return utf8(folder);
#else
    char folder[4096];
    return getcwd(folder, sizeof folder) ? folder : "?";
#endif
}

std::string toolName(const std::string &program)
{
    std::string name = program.substr(program.find_last_of("/\\") + 1);
    for (char &c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

void writeSamples(const std::string &path, long count, float first)
{
    if (FILE *file = openFile(path, "wb")) {
        for (long n = 0; n < count; ++n) {
            const float value = first / static_cast<float>(n + 1);
            std::fwrite(&value, sizeof value, 1, file);
        }
        std::fclose(file);
    }
}

// PSOutWindow of DRC's base file, else the shipped value for the rate.
long filterLength(const std::string &baseFile, const std::string &rate)
{
    long length = std::atol(rate.c_str()) > 48000 ? 131072 : 65536;
    if (FILE *file = openFile(baseFile, "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, file)) {
            const std::string text(line);
            const auto key = text.find("PSOutWindow");
            const auto equals = text.find('=');
            if (key != std::string::npos && equals != std::string::npos && key < equals && text.find('#') > equals)
                length = std::atol(text.c_str() + equals + 1);
        }
        std::fclose(file);
    }
    return length;
}

void drc(const std::vector<std::string> &args)
{
    std::string result, testConvolution, rate;
    for (const std::string &a : args) {
        if (startsWith(a, "--PSOutFile="))
            result = a.substr(12);
        if (startsWith(a, "--TCOutFile="))
            testConvolution = a.substr(12);
        if (startsWith(a, "--BCInFile="))
            for (char c : a)
                if (c >= '0' && c <= '9')
                    rate += c;
    }
    std::printf("DRC stand-in\nImpulse center found at sample 2000.\n");
    if (!result.empty())
        writeSamples(result, filterLength(args.empty() ? std::string() : args.back(), rate), 1.0f);
    if (!testConvolution.empty())
        writeSamples(testConvolution, 4, 0.5f);
}

std::vector<float> readSamples(const std::string &path)
{
    std::vector<float> samples;
    if (FILE *file = openFile(path, "rb")) {
        float value;
        while (std::fread(&value, sizeof value, 1, file) == 1)
            samples.push_back(value);
        std::fclose(file);
    }
    return samples;
}

void putLittleEndian(std::string &bytes, unsigned long value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// "sox -M -t raw ... -r RATE LEFT -t raw ... -r RATE RIGHT -t wav ... -r RATE
// WAV": the two channels merged into a two-channel 32-bit float WAV file, as
// long as the shorter one, so the run checks it as it checks SoX's.
void sox(const std::vector<std::string> &args)
{
    std::vector<std::string> files;
    unsigned long rate = 0;
    for (size_t i = 0; i + 2 < args.size(); ++i)
        if (args[i] == "-r") {
            rate = std::strtoul(args[i + 1].c_str(), nullptr, 10);
            files.push_back(args[i + 2]);
        }
    if (files.size() != 3)
        return;
    const std::vector<float> left = readSamples(files[0]), right = readSamples(files[1]);
    const unsigned long frames = static_cast<unsigned long>(left.size() < right.size() ? left.size() : right.size());
    std::string bytes = "RIFF";
    putLittleEndian(bytes, 36 + frames * 8, 4);
    bytes += "WAVEfmt ";
    putLittleEndian(bytes, 16, 4);
    putLittleEndian(bytes, 3, 2); // IEEE float
    putLittleEndian(bytes, 2, 2);
    putLittleEndian(bytes, rate, 4);
    putLittleEndian(bytes, rate * 8, 4);
    putLittleEndian(bytes, 8, 2);
    putLittleEndian(bytes, 32, 2);
    bytes += "data";
    putLittleEndian(bytes, frames * 8, 4);
    for (unsigned long n = 0; n < frames; ++n)
        for (const float value : {left[n], right[n]})
            bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    if (FILE *file = openFile(files[2], "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void recorder(const std::vector<std::string> &args)
{
    if (!args.empty() && args[0] == "-l") {
        std::printf("Device: #0#\n  Name = Null Output\n  Probe status = Successful\n  Output channels = 2\n"
                    "  Input channels = 0\nSupported sample rates = 44100 48000\n"
                    "Device: #1#\n  Name = Monitor of Null Output\n  Probe status = Successful\n"
                    "  Output channels = 0\n  Input channels = 2\nSupported sample rates = 44100 48000\n");
        return;
    }
    if (!args.empty()) {
        // One clean impulse, long enough for every reader that looks at it.
        std::vector<float> samples(9600, 0.0f);
        samples[100] = 0.5f;
        if (FILE *file = openFile(args[0], "wb")) {
            std::fwrite(samples.data(), sizeof(float), samples.size(), file);
            std::fclose(file);
        }
        std::printf("Peak Mic level ( -6.02 dB)\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> all = arguments(argc, argv);
    const std::string tool = toolName(all.empty() ? std::string("?") : all[0]);
    const std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());
    if (const char *log = std::getenv("QUILLET_STANDIN_LOG")) {
        if (FILE *file = openFile(log, "ab")) {
            std::string line = tool + "\t" + workingDirectory();
            for (const std::string &a : args)
                line += "\t" + a;
            line += "\n";
            std::fwrite(line.data(), 1, line.size(), file);
            std::fclose(file);
        }
    }
    if (startsWith(tool, "drc"))
        drc(args);
    else if (startsWith(tool, "rec_imp"))
        recorder(args);
    else if (startsWith(tool, "sox"))
        sox(args);
    std::fflush(stdout);
    return 0;
}
