#pragma once

#include <QString>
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
};
