#pragma once

#include <QString>
#include <optional>

// Reads the impulse center DRC reports for a channel. The center of the left
// channel is later put on the right channel's command line, so only a plain
// sample number is ever accepted from the tool's output.
class ImpulseCenter {
public:
    static inline const QString notFound = QStringLiteral("Impulse Center Not Found");
    static inline const QString linePrefix = QStringLiteral("Impulse center found at sample ");

    // The center named by the last line of `outputName` (a file in the working
    // directory) that begins with linePrefix: the text up to that line's first
    // full stop. notFound when no line matches, when the last match is not a
    // sample number, or when the file is missing (which says so on standard
    // output). None, after a diagnostic on standard error, when a matching
    // line has no full stop.
    static std::optional<QString> parseResultsFile(const QString &outputName);

    // One or more ASCII digits and nothing else.
    static bool isSampleNumber(const QString &text);
};
