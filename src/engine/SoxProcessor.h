#pragma once

#include <QString>
#include <optional>

class Options;

// Turns the two raw mono results of a DRC run into the stereo 32-bit float
// WAV file a convolver loads.
class SoxProcessor {
public:
    explicit SoxProcessor(Options &options);

    // Merges `leftFile` and `rightFile` (headerless mono 32-bit float at
    // `samplingRate`) into `wavFile`, left first; all three are tool path
    // texts. SoX is started directly, without the command interpreter. When
    // `deleteRawFiles` is set, whichever raw files exist are deleted once SoX
    // has ended, whether or not it wrote the WAV file. False, after a
    // diagnostic, when SoX could not be started; the raw files then stay.
    bool createWavFromRawPcm(const QString &leftFile, const QString &rightFile, const QString &wavFile,
                             const QString &samplingRate, bool deleteRawFiles);

    // SoX's command line for the tool folder `root`, or none (after a
    // diagnostic) when a path cannot stand on it.
    static std::optional<QString> commandLine(const QString &root, const QString &leftFile, const QString &rightFile,
                                              const QString &wavFile, const QString &samplingRate);

private:
    Options &options;
};
