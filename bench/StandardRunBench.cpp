// Times a standard soft run at 44100 through DrcProcessor against the same
// DRC and SoX commands from a plain shell script on the same files, both
// channels at once as Quillet runs them, and prints the ratio of interleaved
// pairs. Quillet should add no measurable time to the tools' own (goal: a
// ratio of at most 1.03).
//
//   standard_run_bench [ROUNDS]    (default: 5)
#include "PairedTiming.h"
#include "engine/DrcProcessor.h"
#include "engine/StandardFilterRunListener.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Ticks the soft type alone, so that the run makes the one filter the script makes. It holds no
// state, so calls from several threads at once cannot clash.
class SoftOnly : public StandardFilterRunListener {
public:
    void setStatus(const QString &) override {}
    void enableDisableGenerateFiltersButton(bool) override {}
    bool checkSelectedFilterType(FilterType type) override { return type == FilterType::soft; }
};

// Both DRC runs go in the background, then their outputs are moved and merged into one stereo
// file. The current directory's path goes into the text when it is built, so main changes
// directory first.
QByteArray shellScript(const QString &tools)
{
    const QString sample = tools + QStringLiteral("/drc-3.2.0/sample");
    const QString out = tools + QStringLiteral("/ConvolverFilters");
    const QString points = sample + QStringLiteral("/QuilletCustomizedPoints.txt");
    QString s = QStringLiteral("cd '%1' || exit 1\n").arg(sample);
    // The trailing & lets the right channel start while the left still runs. For Left, %2 and %4
    // give LeftSpeakerImpulseResponse44100.pcm as input and LeftSpeaker44100SOFT.pcm as output,
    // both relative to the folder of the cd above.
    for (const char *side : {"Left", "Right"})
        s += QStringLiteral("./drc.exe --PSPointsFile='%1' --BCInFile=%2SpeakerImpulseResponse%4.pcm "
                            "--PSOutFile=%2Speaker%4SOFT.pcm --TCOutFile=rtc%2%4soft.pcm soft%4.drc "
                            ">'%3/shellOutput%2.txt' 2>&1 &\n")
                 .arg(points, QLatin1String(side), QDir::currentPath(), QStringLiteral("44100"));
    // Without this the moves could take files that DRC is still writing.
    s += QStringLiteral("wait\n");
    for (const char *side : {"Left", "Right"})
        s += QStringLiteral("mv -f %1Speaker%3SOFT.pcm rtc%1%3soft.pcm '%2'\n")
                 .arg(QLatin1String(side), out, QStringLiteral("44100"));
    // Raw files carry no header, so each input needs its format spelled out; -M merges the two
    // mono files into left and right.
    s += QStringLiteral("'%2/sox-14.3.2/sox.exe' -M -t raw -b 32 -c 1 -e floating-point -r 44100 "
                        "'%1/LeftSpeaker44100SOFT.pcm' -t raw -b 32 -c 1 -e floating-point -r 44100 "
                        "'%1/RightSpeaker44100SOFT.pcm' -t wav -b 32 -e floating-point -r 44100 "
                        "'%1/Stereo44100SOFT.wav'\n"
                        "rm -f '%1/LeftSpeaker44100SOFT.pcm' '%1/RightSpeaker44100SOFT.pcm'\n")
             .arg(out, tools);
    return s.toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all mean one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString tools = PairedTiming::makeToolFolder(dir.filePath(QStringLiteral("tools")));
    if (tools.isEmpty())
        return 1;
    QDir::setCurrent(dir.path());

    Options options;
    options.setRoomCorrectionRoot(tools);
    Targets targets(options);
    options.setPoints(targets.getTarget(TargetNames::Flat));
    targets.writeTargetPointsFile(44100);

    const QString scriptPath = dir.filePath(QStringLiteral("plain.sh"));
    if (!PairedTiming::writeFile(scriptPath, shellScript(tools)))
        return 1;
    const QString wav = tools + QStringLiteral("/ConvolverFilters/Stereo44100SOFT.wav");
    const std::vector<PairedTiming::Side> sides{
        {QStringLiteral("Quillet"),
         [&] {
             // Both sides write this same file, so one left by the previous run would pass the
             // size check below.
             QFile::remove(wav);
             SoftOnly listener;
             DrcProcessor(options, listener, QStringLiteral("44100")).run();
             // A missing file has size 0 and so counts as a failed run.
             return QFileInfo(wav).size() > 1024;
         }},
        {QStringLiteral("plain script"),
         [&] {
             QFile::remove(wav);
             // The script ends in rm -f, which succeeds even after a failed DRC or SoX, so the
             // exit status alone would not show the failure.
             return PairedTiming::runProgram(QStringLiteral("sh"), {scriptPath}) && QFileInfo(wav).size() > 1024;
         }},
    };
    PairedTiming::Result result;
    if (!PairedTiming::measure(sides, rounds, &result))
        return 1;
    // Indices 0 and 1 follow the order of sides, Quillet over the script.
    std::printf("standard soft run at 44100, Quillet / plain script: %s (goal: at most 1.03)\n",
                qPrintable(PairedTiming::ratioText(result, 0, 1)));
    // The goal is only printed: a ratio above it still exits 0.
    return 0;
}
