/*
 * Has the recorder write its device list to a report file, reads that file back into device
 * objects and sorts them into playback and recording lists. The order matters: the run writes the
 * file the parser opens, and the two lists are formed from the devices the parser collected. While
 * parsing, the outer loop looks for the start of a record and hands over to a record reader; both
 * move the same line index, so the loop carries on where the reader stopped.
 */
#include "SoundInterfaceParser.h"

#include "RecorderProgram.h"
#include "settings/Options.h"
#include "tools/Diagnostics.h"
#include "tools/ScriptRunner.h"
#include "tools/ScriptText.h"

#include <limits>

namespace {

// A base-10 integer as the recorder writes it: an optional sign and digits,
// nothing around them. A blank left behind by the recorder makes the number
// unreadable rather than silently different.
std::optional<int> base10Integer(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text or a sign alone has no digits and is not a number.
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // One more than the largest int is let through, because the sign is applied later and
        // -2147483648 is a valid int. Leaving the loop here also keeps a long row of digits from
        // overflowing `value`.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Refuses 2147483648 without a minus sign, which the loop had to let pass.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// The text between the first and the second `separator`, or the end of the
// line; none when the line holds no separator at all.
std::optional<QString> fieldValue(const QString &line, QChar separator)
{
    const qsizetype first = line.indexOf(separator);
    if (first < 0)
        return std::nullopt;
    const qsizetype second = line.indexOf(separator, first + 1);
    // A length of -1 takes the rest of the line. With "=" as separator, "x = A = B" gives " A ":
    // the second separator ends the value.
    return line.mid(first + 1, second < 0 ? -1 : second - first - 1);
}

// Reads one device record starting at its "Device:" line, lines[next - 1].
// On success `next` is the first line after the record.
class RecordReader {
public:
    // Both arguments are kept as references, so the lines must outlive the reader, and the
    // caller's index moves with each line read.
    RecordReader(const QStringList &lines, qsizetype &next) : lines(lines), next(next) {}

    std::shared_ptr<SoundInterface> read(QString &failure)
    {
        const qsizetype deviceLine = next - 1;
        const auto numberText = fieldValue(lines.at(deviceLine), QLatin1Char('#'));
        if (!numberText)
            return fail(failure, deviceLine, QStringLiteral("the \"Device:\" line has no \"#\""));
        // The text after "#" is not trimmed, unlike the channel counts, so "#3 " with a trailing
        // blank is refused.
        const auto number = base10Integer(*numberText);
        if (!number)
            return fail(failure, deviceLine,
                        QStringLiteral("the device number \"%1\" is not a base-10 integer").arg(*numberText));
        auto device = std::make_shared<SoundInterface>();
        device->setDeviceNumber(*number);

        const auto name = nextValue(failure, QStringLiteral("name"));
        if (!name)
            return nullptr;
        device->setName(name->trimmed());

        const auto status = nextValue(failure, QStringLiteral("probe status"));
        if (!status)
            return nullptr;
        // A device whose probe failed ends its record here. Its channel counts stay at -1, which
        // keeps it out of the playback and recording lists, though it is still among all devices.
        if (status->trimmed().compare(QLatin1String("Unsuccessful"), Qt::CaseInsensitive) == 0) {
            device->setProbeStatusSuccessful(false);
            return device;
        }
        device->setProbeStatusSuccessful(true);

        const auto outputs = nextChannelCount(failure, QStringLiteral("output channel"));
        if (!outputs)
            return nullptr;
        device->setOutputChannels(*outputs);
        const auto inputs = nextChannelCount(failure, QStringLiteral("input channel"));
        if (!inputs)
            return nullptr;
        device->setInputChannels(*inputs);

        // Passes over whatever stands between the channel counts and the rates. If no such line
        // follows, the index reaches the end and nextValue() reports that the report ended early.
        while (next < lines.size() && !lines.at(next).startsWith(QLatin1String("Supported sample rates")))
            ++next;
        const auto rates = nextValue(failure, QStringLiteral("\"Supported sample rates\""));
        if (!rates)
            return nullptr;
        // The trim matters because the "100 200000" range is recognised by position: a leading
        // blank would make an empty first entry and push both numbers one place on.
        device->setSupportedSampleRates(rates->trimmed().split(QLatin1Char(' ')));
        return device;
    }

private:
    // Returning nullptr_t lets read() pass the result straight on as its null device, while the
    // optional-returning helpers ignore it. `line` counts from zero; the message counts from one.
    std::nullptr_t fail(QString &failure, qsizetype line, const QString &what) const
    {
        failure = QStringLiteral("%1, line %2: %3; the devices before it are kept.")
                      .arg(SoundInterfaceParser::reportFileName)
                      .arg(line + 1)
                      .arg(what);
        return nullptr;
    }

    std::optional<QString> nextValue(QString &failure, const QString &what)
    {
        if (next >= lines.size()) {
            fail(failure, next, QStringLiteral("the report ends before the %1 line of a device").arg(what));
            return std::nullopt;
        }
        // The index moves on before the line is examined, so after a call `next - 1` is the line
        // just read. nextChannelCount() relies on that to name the right line.
        const qsizetype line = next++;
        const auto value = fieldValue(lines.at(line), QLatin1Char('='));
        if (!value)
            fail(failure, line, QStringLiteral("the %1 line has no \"=\"").arg(what));
        return value;
    }

    std::optional<int> nextChannelCount(QString &failure, const QString &what)
    {
        const auto value = nextValue(failure, what);
        if (!value)
            return std::nullopt;
        const auto count = base10Integer(value->trimmed());
        // A missing line or "=" has already been described by nextValue(); this message is for a
        // value that is there but is no number.
        if (!count)
            fail(failure, next - 1,
                 QStringLiteral("the %1 count \"%2\" is not a base-10 integer").arg(what, value->trimmed()));
        return count;
    }

    const QStringList &lines;
    qsizetype &next;
};

// What follows "cmd.exe /c " for the list mode of `program`.
QString interpreterText(const QString &program)
{
    // The outer quotes are for the interpreter, which strips the first and the last one and leaves
    // those around the program's path. "2>&1" has to follow "1>", so that error output lands in
    // the report file as well.
    return QStringLiteral("\"\"") + program + QStringLiteral("\" -l 1>") + SoundInterfaceParser::reportFileName +
           QStringLiteral(" 2>&1\"");
}

} // namespace

SoundInterfaceParser::SoundInterfaceParser(const Options &options)
{
    // After a failed run the report is not read, since a file of that name could still be there
    // from an earlier run. The lists then stay empty.
    if (runListMode(options))
        parseResultsFile();
    formDeviceLists();
}

SoundInterfaceParser SoundInterfaceParser::ofExistingReport()
{
    SoundInterfaceParser parser;
    parser.parseResultsFile();
    parser.formDeviceLists();
    return parser;
}

// Builds the text without running anything. For a folder with "%" it gives none, whereas
// runListMode() still has the script to fall back on.
std::optional<QString> SoundInterfaceParser::listModeInterpreterText(const Options &options)
{
    const auto root = options.getRoomCorrectionRootPath();
    if (!root) {
        Diagnostics::report(QStringLiteral("No tool folder is chosen, so no sound devices can be listed."));
        return std::nullopt;
    }
    const QString program = RecorderProgram::pathIn(*root, options.getDriverType());
    // The interpreter expands "%" on its own command line and nothing escapes
    // it there, so such a folder would run something other than the recorder.
    if (!ScriptText::safeForInterpreterLine(program)) {
        Diagnostics::report(
            QStringLiteral("The tool folder \"%1\" holds a double quote, a line break or \"%\", which the recorder's "
                           "command line cannot carry.")
                .arg(*root));
        return std::nullopt;
    }
    return interpreterText(program);
}

bool SoundInterfaceParser::runListMode(const Options &options)
{
    const auto root = options.getRoomCorrectionRootPath();
    if (!root) {
        Diagnostics::report(QStringLiteral("No tool folder is chosen, so no sound devices can be listed."));
        return false;
    }
    return runListMode(*root, options.getDriverType());
}

bool SoundInterfaceParser::runListMode(const QString &root, std::optional<InterfaceDriverType> driverType)
{
    const QString program = RecorderProgram::pathIn(root, driverType);
    bool ran = false;
    // The script is tried for a "%" alone. A path refused for another reason leaves `quoted` empty
    // and ends in the last branch, as does a path with "%" that cannot be quoted either.
    const bool percent = program.contains(QLatin1Char('%'));
    if (!percent && ScriptText::safeForInterpreterLine(program)) {
        ran = ScriptRunner::runInterpreter(interpreterText(program));
    } else if (const auto quoted = percent ? ScriptText::quotedForScript(program) : std::nullopt) {
        // A script doubles every "%", so the name reaches the recorder as it is.
        QString why;
        // The output goes to the same report file as on the direct way, so the parser need not
        // know which one was taken.
        ran = ScriptRunner::runScript(listScriptName, {*quoted + QStringLiteral(" -l")}, reportFileName, &why);
    } else {
        Diagnostics::report(QStringLiteral("The tool folder \"%1\" holds a double quote or a line break, which no "
                                           "command line can carry; no sound devices are listed.")
                                .arg(root));
        return false;
    }
    if (!ran)
        Diagnostics::report(QStringLiteral("The sweep recorder's list mode could not be run."));
    return ran;
}

void SoundInterfaceParser::parseResultsFile()
{
    const auto lines = RecorderProgram::readLines(reportFileName);
    if (!lines) {
        RecorderProgram::toStandardOutput(QStringLiteral("Input file not found"));
        return;
    }
    qsizetype next = 0;
    while (next < lines->size()) {
        // The index is already past the "Device:" line when the reader starts; the reader looks
        // for that line at `next - 1`.
        const QString &line = lines->at(next++);
        if (line.startsWith(QLatin1String("Device:"))) {
            QString failure;
            auto device = RecordReader(*lines, next).read(failure);
            if (!device) {
                // One unreadable record ends the parsing: the devices appended so far stay, and
                // the rest of the report is not looked at.
                Diagnostics::report(failure);
                return;
            }
            allSoundcards.append(std::move(device));
        } else if (!line.trimmed().isEmpty()) {
            // The recorder's own messages: passed on, otherwise ignored.
            RecorderProgram::toStandardOutput(line);
        }
    }
}

void SoundInterfaceParser::formDeviceLists()
{
    // A device with both inputs and outputs goes into both lists as the same shared object. Counts
    // of 0 and the unset -1 keep it out. The lists are appended to, not cleared, so a second call
    // on one parser would enter each device twice.
    for (const auto &device : allSoundcards) {
        if (device->getInputChannels() > 0)
            recordingSoundcards.append(device);
        if (device->getOutputChannels() > 0)
            playbackSoundcards.append(device);
    }
}
