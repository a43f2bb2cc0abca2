/*
 * Turns argument strings into a filled RecordArguments, or into an empty result with one sentence
 * in error. The small readers at the top convert a whole string or refuse it; readOptions and
 * readSweep build on them and serve both the record and the offline forms, while the level check
 * has its own limits. Options are read before the fixed arguments, so a bad option is reported
 * first. Values go straight into the struct, whose defaults double as "not given" marks, so each
 * parse has to start from a fresh object. Work stops at the first problem found.
 */
#include "RecordArguments.h"

#include <charconv>
#include <cmath>

namespace {

// Digits only, and the whole text has to be used up: "12" gives 12, while "12x", " 12" and a
// number too large for int are refused. value may be changed even on false ("12x" leaves 12
// behind), so it counts only after true.
bool readInt(const std::string &text, int &value)
{
    // from_chars would take a leading minus, and "-1" would then pass as a channel. The empty test
    // has to come first, because front() needs at least one character.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return false;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Takes a decimal point whatever the locale, and forms such as "1e3". from_chars also reads "inf"
// and "nan", which isfinite turns away; a NaN would otherwise slip through the callers' range
// checks, since its comparisons are false. Negative numbers pass here and are left to those
// checks.
bool readNumber(const std::string &text, double &value)
{
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

// Splits at the first colon: "2:5" is channel 2 of device 5. "1:2:3" fails because "2:3" is no
// whole number, and "2:" or ":5" because one side is empty.
bool readChannelDevice(const std::string &text, int &channel, int &device)
{
    const auto colon = text.find(':');
    return colon != std::string::npos && readInt(text.substr(0, colon), channel) &&
           readInt(text.substr(colon + 1), device);
}

} // namespace

namespace {

// One trailing option into `a`; false, with the reason, for anything else
// or for an option given twice.
bool readOption(const std::string &option, RecordArguments &a, std::string &error)
{
    using R = RecordArguments;
    // With position 0, rfind can match at the very start only, which makes it a prefix test.
    const auto startsWith = [&option](const char *prefix) { return option.rfind(prefix, 0) == 0; };
    const auto twice = [&error, &option](const char *prefix) {
        error = "The option " + std::string(prefix) + " is given twice (\"" + option + "\")";
        return false;
    };
    if (startsWith(R::referenceOption)) {
        // readInt yields no negative number, so anything but the default -1 was set by an earlier
        // option.
        if (a.referenceChannel >= 0)
            return twice(R::referenceOption);
        if (readInt(option.substr(std::string(R::referenceOption).size()), a.referenceChannel))
            return true;
        error = "The option \"" + option + "\" must read " + R::referenceOption + "CHANNEL, as in " +
                R::referenceOption + "0";
        return false;
    }
    if (startsWith(R::prefilterChannelOption)) {
        // 0 marks the option as not given, which is why the channel counts from 1 here and a 0 is
        // refused below. The upper limit is not checked at this point.
        if (a.prefilterChannel != 0)
            return twice(R::prefilterChannelOption);
        if (readInt(option.substr(std::string(R::prefilterChannelOption).size()), a.prefilterChannel) &&
            a.prefilterChannel >= 1)
            return true;
        // Puts the "not given" mark back, as readInt may already have stored a number, for example
        // 2 from "2x".
        a.prefilterChannel = 0;
        error = "The option \"" + option + "\" must read " + R::prefilterChannelOption +
                "N, the filter's channel counted from 1, as in " + R::prefilterChannelOption + "1";
        return false;
    }
    if (startsWith(R::prefilterOption)) {
        if (!a.prefilterFile.empty())
            return twice(R::prefilterOption);
        // Everything after the "=" is the name, whatever characters it holds. An empty one is
        // refused, as it would look like no option at all.
        a.prefilterFile = option.substr(std::string(R::prefilterOption).size());
        if (!a.prefilterFile.empty())
            return true;
        error = "The option " + std::string(R::prefilterOption) + " names no filter file";
        return false;
    }
    error = "The argument \"" + option + "\" must read " + R::referenceOption + "CHANNEL, " + R::prefilterOption +
            "FILE or " + R::prefilterChannelOption + "N";
    return false;
}

// The options after the `fixed` arguments.
bool readOptions(const std::vector<std::string> &args, std::size_t fixed, RecordArguments &a, std::string &error)
{
    for (std::size_t i = fixed; i < args.size(); ++i)
        if (!readOption(args[i], a, error))
            return false;
    // Both sides are true when neither option came and false when both did, so they differ when
    // just one was given. This has to wait for the end of the loop because the options come in any
    // order.
    if (a.prefilterFile.empty() != (a.prefilterChannel == 0)) {
        error = std::string("The options ") + RecordArguments::prefilterOption + "FILE and " +
                RecordArguments::prefilterChannelOption + "N go together";
        return false;
    }
    return true;
}

// RATE STARTHZ ENDHZ SECONDS from args[first] on.
bool readSweep(const std::vector<std::string> &args, std::size_t first, RecordArguments &a, std::string &error)
{
    using R = RecordArguments;
    // Reads four elements from first on without a bounds check; callers compare the argument count
    // first.
    const std::string &rate = args[first];
    if (!readInt(rate, a.rate) || a.rate < R::minRate || a.rate > R::maxRate) {
        error = "The sample rate \"" + rate + "\" is not a whole number from " + std::to_string(R::minRate) + " to " +
                std::to_string(R::maxRate);
        return false;
    }
    const std::string &start = args[first + 1], &end = args[first + 2], &seconds = args[first + 3];
    if (!readNumber(start, a.startHz) || !readNumber(end, a.endHz)) {
        error = "The sweep range \"" + start + "\" to \"" + end + "\" is not two numbers of Hz";
        return false;
    }
    // Dividing as double keeps the half of an odd rate: 11025 gives 5512.5 Hz. The upper end may
    // equal this limit, so 20 to 24000 Hz passes at a rate of 48000.
    const double nyquist = a.rate / 2.0;
    if (a.startHz < 1.0 || a.endHz > nyquist || a.startHz >= a.endHz) {
        error = "The sweep range " + start + " Hz to " + end +
                " Hz must rise and lie within 1 Hz to half the sample rate (" + std::to_string(a.rate / 2) + " Hz)";
        return false;
    }
    if (!readNumber(seconds, a.seconds) || a.seconds < R::minSeconds || a.seconds > R::maxSeconds) {
        error = "The sweep length \"" + seconds + "\" must be a number of seconds from 1 to 120";
        return false;
    }
    return true;
}

} // namespace

std::optional<RecordArguments> RecordArguments::parse(const std::vector<std::string> &args, std::string &error)
{
    // The count is settled before any indexing: 7 fixed arguments plus at most 3 options, so 7 to
    // 10.
    if (args.size() < 7 || args.size() > 7 + maxOptions) {
        error = "Expected 7 arguments and up to " + std::to_string(maxOptions) + " options, got " +
                std::to_string(args.size());
        return std::nullopt;
    }
    RecordArguments a;
    if (!readOptions(args, 7, a, error))
        return std::nullopt;
    a.outFile = args[0];
    if (a.outFile.empty()) {
        error = "The output file name is empty";
        return std::nullopt;
    }
    if (!readSweep(args, 1, a, error))
        return std::nullopt;
    // Only the form is checked here; routeOf in main.cpp asks the host whether the device exists.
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

std::optional<RecordArguments> RecordArguments::parseOffline(const std::vector<std::string> &args, Offline form,
                                                             std::string &error)
{
    // Everything after the file names shifts with their number: the rate is args[1] with one file
    // and args[2] with two, and the channel follows four places later.
    const std::size_t files = form == Offline::fromCapture ? 2 : 1;
    if (args.size() < files + 5 || args.size() > files + 5 + maxOptions) {
        error = "Expected " + std::to_string(files + 5) + " arguments and up to " + std::to_string(maxOptions) +
                " options, got " + std::to_string(args.size());
        return std::nullopt;
    }
    RecordArguments a;
    if (!readOptions(args, files + 5, a, error))
        return std::nullopt;
    a.streamFile = args[0];
    // With one file this is args[0] again, so both names are equal; with two it is args[1].
    a.outFile = args[files - 1];
    if (a.streamFile.empty() || a.outFile.empty()) {
        error = "A file name is empty";
        return std::nullopt;
    }
    if (!readSweep(args, files, a, error))
        return std::nullopt;
    if (!readInt(args[files + 4], a.outputChannel)) {
        error = "The playback channel \"" + args[files + 4] + "\" is not a channel number";
        return std::nullopt;
    }
    // A missing reference is -1 and passes. The limit also bounds the frame width writeStream
    // allocates, at most 64 channels.
    if (a.outputChannel >= maxOfflineChannels || a.referenceChannel >= maxOfflineChannels) {
        error = "Channels count from 0 to " + std::to_string(maxOfflineChannels - 1);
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
    // Does not go through readSweep, since there is no frequency range to read and the lower limit
    // is 0.1 s instead of minSeconds.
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
