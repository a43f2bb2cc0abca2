#pragma once

// How Quillet reads the recorder's report, restated here from Quillet's side
// so the recorder is tested against the reader rather than against itself.

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace QuilletGrammar {

struct Device {
    int number = -1;
    std::string name;
    bool probed = false;
    int outputChannels = -1;
    int inputChannels = -1;
    std::vector<std::string> rates;
};

inline std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Text between the first and the second "=" (or the end), trimmed.
inline std::optional<std::string> value(const std::string &line)
{
    const auto eq = line.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    const auto next = line.find('=', eq + 1);
    return trim(line.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1));
}

inline bool integer(const std::string &text, int &out)
{
    if (text.empty())
        return false;
    std::size_t used = 0;
    try {
        out = std::stoi(text, &used, 10);
    } catch (...) {
        return false;
    }
    return used == text.size() && text.find(' ') == std::string::npos;
}

// Parses a whole report; error is set (and parsing stops) where Quillet's
// parser would give up.
inline std::vector<Device> parseReport(const std::string &text, std::string &error)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    std::vector<Device> devices;
    std::size_t i = 0;
    auto next = [&](std::string &line) {
        if (i >= lines.size())
            return false;
        line = lines[i++];
        return true;
    };
    std::string line;
    while (next(line)) {
        if (line.rfind("Device:", 0) != 0)
            continue;
        Device d;
        const auto h1 = line.find('#');
        if (h1 == std::string::npos) {
            error = "no # in " + line;
            return devices;
        }
        const auto h2 = line.find('#', h1 + 1);
        if (!integer(line.substr(h1 + 1, h2 == std::string::npos ? std::string::npos : h2 - h1 - 1), d.number)) {
            error = "bad number in " + line;
            return devices;
        }
        std::optional<std::string> v;
        if (!next(line) || !(v = value(line))) {
            error = "bad name line";
            return devices;
        }
        d.name = *v;
        if (!next(line) || !(v = value(line))) {
            error = "bad status line";
            return devices;
        }
        std::string status = *v;
        std::transform(status.begin(), status.end(), status.begin(), ::tolower);
        if (status == "unsuccessful") {
            devices.push_back(d);
            continue;
        }
        d.probed = true;
        if (!next(line) || !(v = value(line)) || !integer(*v, d.outputChannels)) {
            error = "bad output channel line: " + line;
            return devices;
        }
        if (!next(line) || !(v = value(line)) || !integer(*v, d.inputChannels)) {
            error = "bad input channel line: " + line;
            return devices;
        }
        bool found = false;
        while (next(line)) {
            if (line.rfind("Supported sample rates", 0) == 0) {
                found = true;
                break;
            }
        }
        if (!found || !(v = value(line))) {
            error = "file ends inside a device record";
            return devices;
        }
        std::string rest = *v;
        std::size_t start = 0;
        while (start <= rest.size()) {
            const auto blank = rest.find(' ', start);
            d.rates.push_back(rest.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
        devices.push_back(d);
    }
    return devices;
}

// The peak text of a "Peak Mic level" line: from two characters after the
// first "(" to before the character two places before the first ")", at most
// five characters. Empty when Quillet would reject the line.
inline std::optional<std::string> peakText(const std::string &line)
{
    const auto open = line.find('(');
    const auto close = line.find(')');
    if (open == std::string::npos || close == std::string::npos || close < 2 || close - 2 < open + 2)
        return std::nullopt;
    std::string text = line.substr(open + 2, close - 2 - (open + 2));
    if (text.size() > 5)
        text = text.substr(0, 5);
    return text;
}

} // namespace QuilletGrammar
