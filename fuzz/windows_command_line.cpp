// The Windows C runtime's argument splitting, which decides what each tool
// receives. Any argument list quoted by the C runtime's rules must split
// back into itself; any text at all must split without harm.
#include "ScratchFolder.h"
#include "tools/WindowsCommandLine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

namespace {

// The quoting a Windows program uses so that CommandLineToArgvW and the C
// runtime give the argument back: backslashes double only before a quote.
QString quoted(const QString &argument, bool always)
{
    if (!always && !argument.isEmpty() && !argument.contains(QLatin1Char(' ')) &&
        !argument.contains(QLatin1Char('\t')) && !argument.contains(QLatin1Char('"')))
        return argument;
    QString text = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            text += QString(2 * backslashes + 1, QLatin1Char('\\'));
        else
            text += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        text += c;
    }
    return text + QString(2 * backslashes, QLatin1Char('\\')) + QLatin1Char('"');
}

QString textOf(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        const QString line = textOf(input.ConsumeRemainingBytesAsString());
        const QStringList split = WindowsCommandLine::split(line);
        const qsizetype end = WindowsCommandLine::programNameEnd(line);
        ScratchFolder::check(end >= 0 && end <= line.size(), "the program name ends inside the line");
        bool onlyBlanks = true;
        for (const QChar c : line)
            onlyBlanks = onlyBlanks && (c == QLatin1Char(' ') || c == QLatin1Char('\t'));
        ScratchFolder::check(split.isEmpty() == onlyBlanks, "a line with more than blanks names a program");
        return 0;
    }

    // The program name: quotes group and nothing escapes, so it holds none.
    QString program = textOf(input.ConsumeRandomLengthString(64));
    program.remove(QLatin1Char('"'));
    QStringList arguments{program};
    const bool always = input.ConsumeBool();
    while (input.remaining_bytes() > 0)
        arguments << textOf(input.ConsumeRandomLengthString(64));

    QString line = QLatin1Char('"') + program + QLatin1Char('"');
    for (qsizetype i = 1; i < arguments.size(); ++i)
        line += QLatin1Char(' ') + quoted(arguments[i], always);
    const QStringList split = WindowsCommandLine::split(line);
    if (split != arguments) {
        std::fprintf(stderr, "line: %s\n", qPrintable(line));
        ScratchFolder::check(false, "a quoted argument list splits back into itself");
    }
    ScratchFolder::check(WindowsCommandLine::programNameEnd(line) == program.size() + 2,
                         "the program name ends after its closing quote");
    return 0;
}
