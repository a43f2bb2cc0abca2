#include "RecordArguments.h"

#include <charconv>
#include <cmath>

namespace {

bool readInt(const std::string &text, int &value)
{
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return false;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool readNumber(const std::string &text, double &value)
{
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

bool readChannelDevice(const std::string &text, int &channel, int &device)
{
    const auto colon = text.find(':');
    return colon != std::string::npos && readInt(text.substr(0, colon), channel) &&
           readInt(text.substr(colon + 1), device);
}

} // namespace

std::optional<RecordArguments> RecordArguments::parse(const std::vector<std::string> &args, std::string &error)
{
    if (args.size() != 7 && args.size() != 8) {
        error = "Expected 7 or 8 arguments, got " + std::to_string(args.size());
        return std::nullopt;
    }
    RecordArguments a;
    if (args.size() == 8) {
        const std::string &option = args[7];
        const std::string prefix = referenceOption;
        if (option.rfind(prefix, 0) != 0 || !readInt(option.substr(prefix.size()), a.referenceChannel)) {
            error = "The last argument \"" + option + "\" must read " + prefix + "CHANNEL, as in " + prefix + "0";
            return std::nullopt;
        }
    }
    a.outFile = args[0];
    if (a.outFile.empty()) {
        error = "The output file name is empty";
        return std::nullopt;
    }
    if (!readInt(args[1], a.rate) || a.rate < minRate || a.rate > maxRate) {
        error = "The sample rate \"" + args[1] + "\" is not a whole number from " + std::to_string(minRate) + " to " +
                std::to_string(maxRate);
        return std::nullopt;
    }
    if (!readNumber(args[2], a.startHz) || !readNumber(args[3], a.endHz)) {
        error = "The sweep range \"" + args[2] + "\" to \"" + args[3] + "\" is not two numbers of Hz";
        return std::nullopt;
    }
    const double nyquist = a.rate / 2.0;
    if (a.startHz < 1.0 || a.endHz > nyquist || a.startHz >= a.endHz) {
        error = "The sweep range " + args[2] + " Hz to " + args[3] +
                " Hz must rise and lie within 1 Hz to half the sample rate (" + std::to_string(a.rate / 2) + " Hz)";
        return std::nullopt;
    }
    if (!readNumber(args[4], a.seconds) || a.seconds < minSeconds || a.seconds > maxSeconds) {
        error = "The sweep length \"" + args[4] + "\" must be a number of seconds from 1 to 120";
        return std::nullopt;
    }
    if (!readChannelDevice(args[5], a.outputChannel, a.outputDevice)) {
        error = "The playback channel and device \"" + args[5] + "\" must read CHANNEL:DEVICE, as in 0:1";
        return std::nullopt;
    }
    if (!readChannelDevice(args[6], a.inputChannel, a.inputDevice)) {
        error = "The recording channel and device \"" + args[6] + "\" must read CHANNEL:DEVICE, as in 0:1";
        return std::nullopt;
    }
    return a;
}

std::optional<RecordArguments> RecordArguments::parseLevelCheck(const std::vector<std::string> &args,
                                                                std::string &error)
{
    if (args.size() != 4) {
        error = "Expected 4 arguments after -c, got " + std::to_string(args.size());
        return std::nullopt;
    }
    RecordArguments a;
    if (!readInt(args[0], a.rate) || a.rate < minRate || a.rate > maxRate) {
        error = "The sample rate \"" + args[0] + "\" is not a whole number from " + std::to_string(minRate) + " to " +
                std::to_string(maxRate);
        return std::nullopt;
    }
    if (!readNumber(args[1], a.seconds) || a.seconds < 0.1 || a.seconds > maxLevelCheckSeconds) {
        error = "The level check's length \"" + args[1] + "\" must be a number of seconds from 0.1 to 3600";
        return std::nullopt;
    }
    if (!readChannelDevice(args[2], a.outputChannel, a.outputDevice)) {
        error = "The playback channel and device \"" + args[2] + "\" must read CHANNEL:DEVICE, as in 0:1";
        return std::nullopt;
    }
    if (!readChannelDevice(args[3], a.inputChannel, a.inputDevice)) {
        error = "The recording channel and device \"" + args[3] + "\" must read CHANNEL:DEVICE, as in 0:1";
        return std::nullopt;
    }
    return a;
}
