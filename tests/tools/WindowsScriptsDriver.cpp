// Has Quillet's core write and run every script and interpreter line it uses,
// in the working directory, against a tool folder of logging stand-ins, and
// notes each text handed to the interpreter, so scripts/test-windows.sh can
// replay the same texts under a real cmd.exe and compare. It also reads a
// folder's tool output with Quillet's own parsers, for comparing those too.
//   windows_scripts_driver run ROOT STANDIN   (ROOT is made; texts go to interpreter-texts.txt)
//   windows_scripts_driver replay             (runs interpreter-texts.txt again, in order)
//   windows_scripts_driver parse              (what the parsers read in the working directory)
//   windows_scripts_driver impulse FILE RATE  (a recording as the Results tab reads it)
#include "FakeToolFolder.h"
#include "analysis/SampleFiles.h"
#include "engine/ConfigurationEntries.h"
#include "engine/CustomFilterDrcProcessor.h"
#include "engine/DrcProcessor.h"
#include "engine/FilterRun.h"
#include "engine/ImpulseCenter.h"
#include "measurement/SoundInterfaceParser.h"
#include "measurement/SweepResults.h"
#include "measurement/SweepScript.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ScriptRunner.h"
#include "tools/ToolFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// Only a run that made every filter it was asked for and heard no complaint
// from the tools gives texts worth replaying: "Finished generating filters",
// perhaps with the filter's name, and nothing after it.
bool finishedCleanly(const QString &status)
{
    return status == FilterRun::finished ||
           (status.startsWith(FilterRun::finished + QStringLiteral(": ")) && !status.contains(QStringLiteral("; ")));
}

bool placeStandIn(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

int run(const QString &root, const QString &standIn)
{
    const QString rootPath = ToolFolder::fileSystemPath(root);
    for (const QString &tool : {ToolFolder::drcSampleFolder + QStringLiteral("\\drc.exe"), ToolFolder::soxProgram,
                                ToolFolder::recorderFolder + QStringLiteral("\\rec_impDS.exe")}) {
        if (!placeStandIn(standIn, ToolFolder::fileSystemPath(root + tool))) {
            std::fprintf(stderr, "could not place the stand-in in %s\n", qPrintable(rootPath));
            return 1;
        }
    }
    QDir().mkpath(ToolFolder::fileSystemPath(root + ToolFolder::convolverFilters));

    QFile texts(QStringLiteral("interpreter-texts.txt"));
    if (!texts.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    ScriptRunner::observeInterpreterTexts([&texts](const QString &text) {
        texts.write(text.toUtf8() + '\n');
        texts.flush();
    });

    // Both speakers recorded, then the devices listed, then a standard and a
    // custom filter from those recordings.
    SweepScript::Choice choice;
    choice.toolFolder = root;
    choice.rate = QStringLiteral("44100");
    choice.playbackDevice = 0;
    choice.recordingDevice = 1;
    choice.leftTimingReference = true;
    const auto lines = SweepScript::lines(choice);
    if (!lines) {
        std::fprintf(stderr, "the sweep script cannot be written for %s\n", qPrintable(root));
        return 1;
    }
    ScriptRunner::runScript(SweepScript::scriptFileName, *lines, SweepScript::outputFileName);

    Options options;
    options.setRoomCorrectionRoot(root);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    SoundInterfaceParser devices(options);

    RecordingListener standard({FilterType::soft});
    DrcProcessor(options, standard, QStringLiteral("44100")).run();
    std::printf("standard run: %s\n", qPrintable(standard.lastStatus()));
    RecordingListener custom({FilterType::soft});
    CustomFilterDrcProcessor(options, custom, QStringLiteral("44100"),
                             ConfigurationEntries(FilterType::soft, SamplingRate::_44100))
        .run();
    std::printf("custom run: %s\n", qPrintable(custom.lastStatus()));
    ScriptRunner::observeInterpreterTexts({});
    return finishedCleanly(standard.lastStatus()) && finishedCleanly(custom.lastStatus()) ? 0 : 1;
}

// The texts of an earlier run, handed to the interpreter again in order, as
// the check does with cmd.exe. A text stopped at the time limit fails the
// replay, after the rest have run, as a hung cmd.exe fails the check.
int replay()
{
    QFile texts(QStringLiteral("interpreter-texts.txt"));
    if (!texts.open(QIODevice::ReadOnly))
        return 1;
    const QStringList lines = QString::fromUtf8(texts.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool allEnded = true;
    for (const QString &text : lines)
        allEnded = ScriptRunner::runInterpreter(text) && allEnded;
    return allEnded ? 0 : 1;
}

int parse()
{
    QTextStream out(stdout);
    const QStringList outputs =
        QDir().entryList({QStringLiteral("drcOutput*.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : outputs)
        out << "impulse centre in " << name << ": " << ImpulseCenter::parseResultsFile(name).value_or("none") << '\n';
    // Both parsers pass the tools' own lines on (the interpreter's echo of its
    // command among them, which names each system's own folder); only their
    // findings count here.
    out.flush();
    std::fflush(stdout);
    const int saved = dup(1);
    std::freopen("/dev/null", "w", stdout);
    const SweepResults sweep = SweepResults::parseFile(SweepScript::outputFileName);
    const SoundInterfaceParser devices = SoundInterfaceParser::ofExistingReport();
    std::fflush(stdout);
    dup2(saved, 1);
    const auto channel = [](const std::optional<SweepResults::ChannelResult> &result) {
        return result ? result->text + (result->failed ? QStringLiteral(" (failed)") : QString())
                      : QStringLiteral("none");
    };
    out << "sweep left: " << channel(sweep.left()) << '\n' << "sweep right: " << channel(sweep.right()) << '\n';
    for (const auto &device : devices.getPlaybackInterfaces())
        out << "playback device: " << device->getName() << '\n';
    for (const auto &device : devices.getRecordingInterfaces())
        out << "recording device: " << device->getName() << '\n';
    return 0;
}

int impulse(const QString &file, int rate)
{
    const SampleFiles::Mono recording = SampleFiles::readImpulse(file, rate);
    if (!recording.ok()) {
        std::printf("%s: %s\n", qPrintable(file), qPrintable(recording.fault));
        return 1;
    }
    std::size_t peak = 0;
    for (std::size_t i = 0; i < recording.samples.size(); ++i)
        if (std::abs(recording.samples[i]) > std::abs(recording.samples[peak]))
            peak = i;
    // A second impulse (an echo of the stream, a doubled buffer) has a peak of its own far from the first.
    for (std::size_t i = 0; i < recording.samples.size(); ++i) {
        const std::size_t distance = i > peak ? i - peak : peak - i;
        if (distance > 200 && std::abs(recording.samples[i]) > 0.5 * std::abs(recording.samples[peak])) {
            std::printf("%s: a second impulse at sample %zu besides the one at %zu\n", qPrintable(file), i, peak);
            return 1;
        }
    }
    std::printf("%s: one clear impulse, peak %.4f at sample %zu of %zu\n", qPrintable(file), recording.samples[peak],
                peak, recording.samples.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    if (args.size() == 3 && args[0] == QStringLiteral("run"))
        return run(args[1], args[2]);
    if (args.size() == 1 && args[0] == QStringLiteral("replay"))
        return replay();
    if (args.size() == 1 && args[0] == QStringLiteral("parse"))
        return parse();
    if (args.size() == 3 && args[0] == QStringLiteral("impulse"))
        return impulse(args[1], args[2].toInt());
    std::fputs("usage: windows_scripts_driver run ROOT STANDIN | replay | parse | impulse FILE RATE\n", stderr);
    return 2;
}
