#include "SoxProcessor.h"

#include "tools/ScriptText.h"
#include "tools/ToolFolder.h"

std::optional<QString> SoxProcessor::commandLine(const QString &root, const QString &leftFile, const QString &rightFile,
                                                 const QString &wavFile, const QString &samplingRate)
{
    // The program path is quoted as well, so a tool folder with blanks in its
    // name still names one program. SoX 14.4 no longer knows "-f"; the long
    // form "-e floating-point" means the same to every SoX since 14.3.
    const auto program = ScriptText::quotedForDirectLine(root + ToolFolder::soxProgram);
    const auto left = ScriptText::quotedForDirectLine(leftFile);
    const auto right = ScriptText::quotedForDirectLine(rightFile);
    const auto wav = ScriptText::quotedForDirectLine(wavFile);
    if (!program || !left || !right || !wav)
        return std::nullopt;
    const QString rawInput =
        QStringLiteral(" -t raw -b 32 -c 1 -e floating-point -r ") + samplingRate + QLatin1Char(' ');
    return *program + QStringLiteral(" -M") + rawInput + *left + rawInput + *right +
           QStringLiteral(" -t wav -b 32 -e floating-point -r ") + samplingRate + QLatin1Char(' ') + *wav;
}

QStringList SoxProcessor::resampleArguments(const QString &inFile, int fromRate, const QString &outFile, int toRate)
{
    const auto raw = [](int rate) {
        return QStringList{
            QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-b"), QStringLiteral("32"),
            QStringLiteral("-c"), QStringLiteral("1"),   QStringLiteral("-e"), QStringLiteral("floating-point"),
            QStringLiteral("-r"), QString::number(rate)};
    };
    // No dither: the result stays float, and dither would only add noise.
    return QStringList{QStringLiteral("-D"), QStringLiteral("-V1")} + raw(fromRate) + QStringList{inFile} +
           raw(toRate) + QStringList{outFile, QStringLiteral("rate"), QStringLiteral("-v"), QStringLiteral("-L")};
}
