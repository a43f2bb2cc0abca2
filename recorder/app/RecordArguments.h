#pragma once

#include <optional>
#include <string>
#include <vector>

// The record command line: OUTFILE RATE STARTHZ ENDHZ SECONDS OUTCH:OUTDEV INCH:INDEV,
// optionally followed by --timing-reference=CH and by --prefilter=FILE with
// --prefilter-channel=N, in any order, and the offline forms that write the
// played stream or measure from a capture. Checks everything that needs
// neither a sound device nor the filter's file.
struct RecordArguments {
    std::string outFile;
    // The offline forms only: the capture read, or the stream written.
    std::string streamFile;
    int rate = 0;
    double startHz = 0.0;
    double endHz = 0.0;
    double seconds = 0.0;
    int outputChannel = 0;
    int outputDevice = 0;
    int inputChannel = 0;
    int inputDevice = 0;
    int referenceChannel = -1; // an output channel of the playback device, or none
    // The filter the sweep is played through: its file and channel (1 or 2),
    // or an empty name for none. Two options, so a path with a drive letter's
    // colon in it stays whole.
    std::string prefilterFile;
    int prefilterChannel = 0;

    static constexpr double minSeconds = 1.0;
    static constexpr double maxSeconds = 120.0;
    static constexpr int minRate = 8000;
    static constexpr int maxRate = 384000;

    static inline const char *const referenceOption = "--timing-reference=";
    static inline const char *const prefilterOption = "--prefilter=";
    static inline const char *const prefilterChannelOption = "--prefilter-channel=";
    // The options that may follow the fixed arguments.
    static constexpr std::size_t maxOptions = 3;

    // args are the seven fixed arguments after the program name and the options. On failure the
    // result is empty and error says what is wrong.
    static std::optional<RecordArguments> parse(const std::vector<std::string> &args, std::string &error);

    // The offline forms, the arguments after their option: --write-stream
    // STREAM RATE STARTHZ ENDHZ SECONDS OUTCH and --from-capture CAPTURE
    // OUTFILE RATE STARTHZ ENDHZ SECONDS OUTCH, each optionally followed by
    // --timing-reference=CH. Fills no devices; for --write-stream outFile is
    // the stream too.
    enum class Offline { writeStream, fromCapture };
    static constexpr int maxOfflineChannels = 64;
    static std::optional<RecordArguments> parseOffline(const std::vector<std::string> &args, Offline form,
                                                       std::string &error);

    // The level check: RATE SECONDS OUTCH:OUTDEV INCH:INDEV, the four
    // arguments after "-c". Fills rate, seconds and the routes; SECONDS may
    // be anything from a tenth of a second to an hour.
    static std::optional<RecordArguments> parseLevelCheck(const std::vector<std::string> &args, std::string &error);
    static constexpr double maxLevelCheckSeconds = 3600.0;
};
