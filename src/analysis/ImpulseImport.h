#pragma once

#include "tools/ToolFolder.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Takes an impulse response measured elsewhere (a WAV file of any common
// kind, or headerless 32-bit float) into the sample folder as if Quillet had
// recorded it: at the rate the filter runs want, with its peak at the
// recorder's pre-roll, at the recorder's file length, and only after the
// checks a recording passes. A stereo file is a pair: channel 1 the left
// speaker, channel 2 the right, both moved by the same amount so the delay
// between the speakers survives.
class ImpulseImport {
public:
    // Position files are numbered 1 to this; 0 names the main recording.
    static constexpr int positions = ToolFolder::maxPositions;

    struct Target {
        // The tool folder's path text and the rate to import at ("48000").
        QString root;
        QString rate;
        // Which speaker a mono file is; a stereo file is both.
        ToolFolder::Speaker speaker = ToolFolder::Speaker::left;
        int position = 0;
    };

    struct Outcome {
        // "room.wav: not a WAV file"; empty on success.
        QString problem;
        // What was done, for the status line, on success.
        QString summary;
        // The tool path texts written, in the order left, right.
        QStringList written;
        bool ok() const { return problem.isEmpty(); }
    };

    // The source file as channels at its own rate.
    struct Source {
        std::vector<std::vector<double>> channels;
        int rate = 0;
        // "24-bit integer WAV", "raw 32-bit float".
        QString kind;
        QString fault;
        bool ok() const { return fault.isEmpty(); }
    };

    // What a file is, from its first bytes, for the choice before the
    // import: "stereo 24-bit integer WAV, 44100 Hz, 0.50 s". `stereo` tells
    // whether it holds a pair. Empty when it cannot be told.
    static QString describe(const QString &sourcePath, bool *stereo = nullptr);

    // Imports `sourcePath` (a path of this machine's file system) into `target`.
    static Outcome importFile(const QString &sourcePath, const Target &target);

    // A WAV file by its header, anything else as headerless 32-bit float at `rawRate`.
    static Source readSource(const QString &sourcePath, int rawRate);

    // Shifts all channels by one amount so the earliest peak of any of them
    // lands at `preRoll`, then cuts or pads each with silence to `length`.
    // None, with the reason, when a later peak would fall off the end.
    static std::optional<QString> place(std::vector<std::vector<double>> &channels, qsizetype preRoll,
                                        qsizetype length);

    // The file position `position` of `speaker` at `rate` is kept in, below the tool folder `root`.
    static QString targetFile(const QString &root, ToolFolder::Speaker speaker, const QString &rate, int position);

private:
    static std::optional<QString> resample(std::vector<double> &samples, int fromRate, int toRate, const QString &root);
    static std::optional<QString> write(const std::vector<std::vector<double>> &channels, const Target &target,
                                        QStringList &written);
};
