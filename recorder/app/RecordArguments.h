#pragma once

#include <optional>
#include <string>
#include <vector>

// The record command line: OUTFILE RATE STARTHZ ENDHZ SECONDS OUTCH:OUTDEV INCH:INDEV,
// optionally followed by --timing-reference=CH, and the offline forms that
// write the played stream or measure from a capture. Checks everything that
// needs no sound device.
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

    static constexpr double minSeconds = 1.0;
    static constexpr double maxSeconds = 120.0;
    static constexpr int minRate = 8000;
    static constexpr int maxRate = 384000;

    static inline const char *const referenceOption = "--timing-reference=";

    // args are the seven or eight arguments after the program name. On failure the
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
