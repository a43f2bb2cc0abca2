#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The SoX call that turns the two raw mono results of a DRC run into the
// stereo 32-bit float WAV file a convolver loads. The filter run starts it
// directly, without the command interpreter, and checks what it wrote.
class SoxProcessor {
public:
    // SoX's command line for the tool folder `root` that merges `leftFile`
    // and `rightFile` (headerless mono 32-bit float at `samplingRate`) into
    // `wavFile`, left first; all are tool path texts. None (after a
    // diagnostic) when a path cannot stand on it.
    static std::optional<QString> commandLine(const QString &root, const QString &leftFile, const QString &rightFile,
                                              const QString &wavFile, const QString &samplingRate);

    // SoX's arguments that resample `inFile` (headerless mono 32-bit float at
    // `fromRate`) into `outFile` of the same kind at `toRate`, with its best
    // filter and linear phase, so an impulse keeps its shape and its timing;
    // both are file-system paths. Only failures are printed.
    static QStringList resampleArguments(const QString &inFile, int fromRate, const QString &outFile, int toRate);
};
