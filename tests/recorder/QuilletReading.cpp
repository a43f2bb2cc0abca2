/*
 * Feeds recorder output to Quillet's own parsers and turns what they return into standard-library
 * values that tests can compare. The device and label readers save the text under a fixed file
 * name inside a scoped working directory, parse that file and copy the result out. The result-line
 * filter works on the string alone and touches no file.
 */
#include "QuilletReading.h"

#include "ScopedWorkingDirectory.h"
#include "measurement/SoundInterfaceParser.h"
#include "measurement/SweepResults.h"

#include <QFile>

#include <sstream>

namespace {

void writeFile(const QString &name, const std::string &text)
{
    // Opened without text mode, so the recorder's line endings reach the parser unchanged.
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace

std::vector<QuilletReading::Device> QuilletReading::devices(const std::string &report)
{
    ScopedWorkingDirectory cwd;
    writeFile(QStringLiteral("recImpOutput.txt"), report);
    std::vector<Device> result;
    const SoundInterfaceParser parser = SoundInterfaceParser::ofExistingReport();
    for (const auto &device : parser.getAllSoundInterfaces()) {
        Device d;
        d.number = device->getDeviceNumber();
        d.name = device->getName().toStdString();
        d.probed = device->isProbeStatusSuccessful();
        d.outputChannels = device->getOutputChannels();
        d.inputChannels = device->getInputChannels();
        for (const QString &rate : device->getSupportedSampleRates())
            d.rates.push_back(rate.toStdString());
        result.push_back(d);
    }
    return result;
}

std::optional<std::string> QuilletReading::peakText(const std::string &output)
{
    // Declared before the write because the file name is relative, for the write and the parse
    // alike.
    ScopedWorkingDirectory cwd;
    writeFile(QStringLiteral("recordSweepOutput.txt"), output);
    const SweepResults results = SweepResults::parseFile(QStringLiteral("recordSweepOutput.txt"));
    const QString prefix = QStringLiteral("Left channel peak: ");
    const QString suffix = QStringLiteral(" db");
    // A failure label such as "Left channel peak: failed (dropouts)" lacks the suffix and gives
    // none; "Left channel peak: -6.02 db" has 27 characters, less 19 and 3, leaving "-6.02".
    if (!results.left() || !results.left()->text.startsWith(prefix) || !results.left()->text.endsWith(suffix))
        return std::nullopt;
    const QString text = results.left()->text;
    return text.mid(prefix.size(), text.size() - prefix.size() - suffix.size()).toStdString();
}

QuilletReading::Labels QuilletReading::labels(const std::string &output)
{
    ScopedWorkingDirectory cwd;
    writeFile(QStringLiteral("recordSweepOutput.txt"), output);
    const SweepResults results = SweepResults::parseFile(QStringLiteral("recordSweepOutput.txt"));
    const auto label = [](const std::optional<SweepResults::ChannelResult> &r) -> std::optional<Label> {
        if (!r)
            return std::nullopt;
        return Label{r->text.toStdString(), r->colour == SweepResults::PeakColour::Red, r->failed};
    };
    return {label(results.left()), label(results.right())};
}

std::vector<std::string> QuilletReading::resultLines(const std::string &output)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    // No two of these prefixes can start the same line, so a line is added at most once.
    for (std::string line; std::getline(lines, line);)
        for (const char *start : {"Peak Mic level", "Warning: Probable clipping", "Measurement failed: "})
            if (line.rfind(start, 0) == 0)
                found.push_back(line);
    return found;
}
