// Times all five standard types at one rate through DrcProcessor against the
// same ten DRC and five SoX commands from a plain shell script, run (a) one
// after another and (b) with the ten DRCs started all at once, then the five
// merges. Goal: Quillet ÷ all-at-once at most 1.10, so side by side running
// in Quillet costs next to nothing over the tools' own time.
//
//   all_types_bench [--at-once-only] [ROUNDS] [RATE ...]
//
// Default: 3 rounds at 44100. --at-once-only leaves out the one-after-another
// side, which takes most of the time.
#include "PairedTiming.h"
#include "SelectedTypes.h"
#include "engine/DrcProcessor.h"
#include "settings/FilterType.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Both strings go straight into file names, so a DRC line, its move line and the merge agree only
// when they are given the same side, type and rate.
struct Channel {
    QString side;
    QString type;
};

// Builds one DRC command out of relative names. For Left, soft and 44100 it reads
// LeftSpeakerImpulseResponse44100.pcm and soft44100.drc, and writes LeftSpeaker44100SOFT.pcm and
// rtcLeft44100soft.pcm. The type is upper case in the first output and unchanged in the second.
QString drcLine(const QString &points, const QString &rate, const Channel &c)
{
    const QString upper = c.type.toUpper();
    // All values go in through one arg() call, which fills the places in a single pass, so a
    // percent sign inside a path is not taken for another place. The log folder is fixed when the
    // script is written, because the script itself changes directory before DRC starts.
    return QStringLiteral("./drc.exe --PSPointsFile='%1' --BCInFile=%2SpeakerImpulseResponse%3.pcm "
                          "--PSOutFile=%2Speaker%3%4.pcm --TCOutFile=rtc%2%3%5.pcm %5%3.drc "
                          ">'%6/plain%2%3%5.txt' 2>&1")
        .arg(points, c.side, rate, upper, c.type, QDir::currentPath());
}

QString moveLine(const QString &out, const QString &rate, const Channel &c)
{
    // These two names must match the PSOutFile and TCOutFile names in drcLine, and the line has to
    // run in the same folder as DRC did.
    return QStringLiteral("mv -f %1Speaker%2%3.pcm rtc%1%2%4.pcm '%5'")
        .arg(c.side, rate, c.type.toUpper(), c.type, out);
}

QString soxLine(const QString &tools, const QString &rate, const QString &type)
{
    const QString out = tools + QStringLiteral("/ConvolverFilters");
    const QString raw = QStringLiteral(" -t raw -b 32 -c 1 -e floating-point -r ") + rate;
    const QString upper = type.toUpper();
    // Raw files have no header, so the sample format is spelled out before each input. With -M the
    // inputs become separate channels in the order given, left first. The && keeps the mono files
    // when the merge fails.
    return QStringLiteral("'%1/sox-14.3.2/sox.exe' -M%2 '%3/LeftSpeaker%4%5.pcm'%2 '%3/RightSpeaker%4%5.pcm' "
                          "-t wav -b 32 -e floating-point -r %4 '%3/Stereo%4%5.wav' && "
                          "rm -f '%3/LeftSpeaker%4%5.pcm' '%3/RightSpeaker%4%5.pcm'")
        .arg(tools, raw, out, rate, upper);
}

// The two plain scripts: (a) every command one after another, (b) the ten
// DRCs at once, then the moves, then the five merges at once.
QByteArray plainScript(const QString &tools, const QString &rate, bool allAtOnce)
{
    const QString sample = tools + QStringLiteral("/drc-3.2.0/sample");
    const QString out = tools + QStringLiteral("/ConvolverFilters");
    const QString points = sample + QStringLiteral("/QuilletCustomizedPoints.txt");
    QStringList types;
    for (FilterType type : FilterTypes::all)
        types << FilterTypes::name(type);
    // Every later command relies on the sample folder being current, so the script stops if it
    // cannot get there.
    QString s = QStringLiteral("cd '%1' || exit 1\n").arg(sample);
    if (!allAtOnce) {
        for (const QString &type : types) {
            for (const QString &side : {QStringLiteral("Left"), QStringLiteral("Right")}) {
                s += drcLine(points, rate, {side, type}) + QLatin1Char('\n');
                s += moveLine(out, rate, {side, type}) + QLatin1Char('\n');
            }
            s += soxLine(tools, rate, type) + QLatin1Char('\n');
        }
        return s.toUtf8();
    }
    // The trailing & puts each DRC in the background. The wait after the loop holds back the
    // moves, which would otherwise meet missing or half-written outputs.
    for (const QString &type : types)
        for (const QString &side : {QStringLiteral("Left"), QStringLiteral("Right")})
            s += drcLine(points, rate, {side, type}) + QStringLiteral(" &\n");
    s += QStringLiteral("wait\n");
    for (const QString &type : types)
        for (const QString &side : {QStringLiteral("Left"), QStringLiteral("Right")})
            s += moveLine(out, rate, {side, type}) + QLatin1Char('\n');
    // The & applies to the whole "sox && rm" list, so each background job removes only its own
    // mono files once its merge is done. A bare wait returns 0 whatever the jobs returned, which
    // is why the callers also check the finished files with allMade.
    for (const QString &type : types)
        s += soxLine(tools, rate, type) + QStringLiteral(" &\n");
    s += QStringLiteral("wait\n");
    return s.toUtf8();
}

// Removes the filters so each side must make all five afresh, and tells
// afterwards whether it did.
class Filters {
public:
    Filters(const QString &tools, const QString &rate) : folder(tools + QStringLiteral("/ConvolverFilters")), rate(rate)
    {
    }
    // Deletes every plain file in the folder, whatever its name, and leaves subfolders alone, so
    // the object must only be pointed at a tool folder made for the benchmark.
    void clear() const
    {
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
    }
    // QFileInfo gives size 0 for a file that does not exist, so the one size test catches a
    // missing filter as well as one that holds little more than a header.
    bool allMade() const
    {
        for (FilterType type : FilterTypes::all)
            if (QFileInfo(folder + QStringLiteral("/Stereo") + rate + FilterTypes::upperName(type) +
                          QStringLiteral(".wav"))
                    .size() < 1024)
                return false;
        return true;
    }

private:
    QString folder;
    QString rate;
};

bool benchRate(const QString &tools, const QString &rate, int rounds, bool atOnceOnly)
{
    Options options;
    options.setRoomCorrectionRoot(tools);
    Targets targets(options);
    options.setPoints(targets.getTarget(TargetNames::Flat));
    targets.writeTargetPointsFile(rate.toInt());

    const QString sequentialScript = QDir::current().filePath(QStringLiteral("one-after-another.sh"));
    const QString atOnceScript = QDir::current().filePath(QStringLiteral("all-at-once.sh"));
    if (!PairedTiming::writeFile(sequentialScript, plainScript(tools, rate, false)) ||
        !PairedTiming::writeFile(atOnceScript, plainScript(tools, rate, true)))
        return false;

    const Filters filters(tools, rate);
    // Turns a script path into a side's work. The path is captured by value because the returned
    // function outlives this call, while filters is captured by reference and lives until
    // benchRate returns.
    const auto shell = [&](const QString &script) {
        return [&filters, script] {
            filters.clear();
            return PairedTiming::runProgram(QStringLiteral("sh"), {script}) && filters.allMade();
        };
    };
    std::vector<PairedTiming::Side> sides{
        {QStringLiteral("Quillet"),
         [&] {
             // Clearing happens inside the timed work on every side, so its cost is shared equally
             // and old filters cannot pass for new ones.
             filters.clear();
             SelectedTypes listener;
             DrcProcessor(options, listener, rate).run();
             const QString status = listener.lastStatus();
             if (status != QStringLiteral("Finished generating filters"))
                 std::fprintf(stderr, "Quillet: %s\n", qPrintable(status));
             return status == QStringLiteral("Finished generating filters") && filters.allMade();
         }},
        {QStringLiteral("one after another"), shell(sequentialScript)},
        {QStringLiteral("all at once"), shell(atOnceScript)},
    };
    if (atOnceOnly)
        sides.erase(sides.begin() + 1);
    // Taken after the erase, since the all-at-once side is last in both cases: index 2 of three
    // sides, or index 1 of two.
    const size_t atOnce = sides.size() - 1;
    PairedTiming::Result result;
    if (!PairedTiming::measure(sides, rounds, &result))
        return false;
    constexpr double mib = 1024.0 * 1024.0;
    std::printf("all five types at %s:\n", qPrintable(rate));
    if (!atOnceOnly)
        std::printf("  Quillet / one after another: %s\n", qPrintable(PairedTiming::ratioText(result, 0, 1)));
    std::printf("  Quillet / all at once:       %s (goal: at most 1.10)\n",
                qPrintable(PairedTiming::ratioText(result, 0, atOnce)));
    std::printf("  peak memory:");
    for (size_t s = 0; s < sides.size(); ++s)
        std::printf("%s %s %.0f MiB", s ? "," : "", qPrintable(sides[s].name),
                    static_cast<double>(result.peakBytes[s]) / mib);
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The flag counts only as the first argument. With "--at-once-only 5 48000", first becomes 2,
    // rounds is 5 and the rates start at index 3.
    int first = 1;
    const bool atOnceOnly = argc > first && std::strcmp(argv[first], "--at-once-only") == 0;
    first += atOnceOnly ? 1 : 0;
    // atoi gives 0 for text that is no number, and max raises that to one round.
    const int rounds = argc > first ? std::max(1, std::atoi(argv[first])) : 3;
    QStringList rates;
    for (int i = first + 1; i < argc; ++i)
        rates << QString::fromLocal8Bit(argv[i]);
    if (rates.isEmpty())
        rates << QStringLiteral("44100");

    QTemporaryDir dir;
    const QString tools = PairedTiming::makeToolFolder(dir.filePath(QStringLiteral("tools")));
    if (tools.isEmpty())
        return 1;
    // The scripts and the DRC logs are placed in the current directory, so this keeps them in the
    // temporary folder, which is removed when dir goes out of scope.
    QDir::setCurrent(dir.path());
    for (const QString &rate : rates)
        if (!benchRate(tools, rate, rounds, atOnceOnly))
            return 1;
    return 0;
}
