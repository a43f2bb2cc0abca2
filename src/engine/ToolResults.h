#pragma once

#include <QString>
#include <optional>

// Checks of what DRC and SoX leave on disk. Their exit status says nothing
// (DRC even exits successfully after "No space left on device"), and a file
// that appeared may be empty or cut off, so a result counts only when its
// length and format are what the run asked for.
class ToolResults {
public:
    // The number of samples DRC writes for a channel: `--PSOutWindow=` in
    // `arguments` if given there, else the base file's PSOutWindow, else the
    // value every shipped base file holds for `rate`.
    static qint64 expectedSamples(const QString &baseFilePath, const QString &arguments, const QString &rate);

    // What is wrong with DRC's channel result at `path` (a file-system path)
    // for `channel` ("left"), in plain words, or none when it holds exactly
    // `samples` 32-bit floats.
    static std::optional<QString> rawProblem(const QString &path, const QString &channel, qint64 samples);
    // What makes a whole raw result no filter: a sample that is not a number,
    // or a peak at or below silentPeak (-60 dBFS), which would silence the speaker.
    static std::optional<QString> rawSamplesProblem(const QString &path, const QString &channel, qint64 samples);
    static constexpr double silentPeak = 0.001;

    // What is wrong with SoX's stereo file at `path`, or none when it is a
    // RIFF/WAVE file of two 32-bit float channels at `rate` with `frames`
    // frames, all of them present.
    static std::optional<QString> wavProblem(const QString &path, int rate, qint64 frames);

    // Whether DRC's output text `outputName` tells of a full disk.
    static bool outputTellsOfFullDisk(const QString &outputName);
    // DRC's first warning in `outputName`, shortened to its first clause
    // ("input signal too short for correct signal prewindowing"), if any.
    static std::optional<QString> firstWarning(const QString &outputName);

    // Whether the file system holding `path` has less than `bytes` left,
    // the likely reason for a file that came out short.
    static bool diskLacks(const QString &path, qint64 bytes);

    static inline const QString diskFull = QStringLiteral("the disk is full");
};
