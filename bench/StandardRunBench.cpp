// Times a standard soft run at 44100 through DrcProcessor against the same DRC
// and SoX commands run from a plain shell script on the same files, and prints
// the ratio. Quillet should add no measurable time to the tools' own (goal:
// a ratio of at most 1.03).
#include "engine/DrcProcessor.h"
#include "engine/StandardFilterRunListener.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

class SoftOnly : public StandardFilterRunListener {
public:
    void setStatus(const QString &) override {}
    void enableDisableGenerateFiltersButton(bool) override {}
    bool checkSelectedFilterType(FilterType type) override { return type == FilterType::soft; }
};

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(30 * 60 * 1000) && process.exitCode() == 0;
}

QString shellScript(const QString &tools)
{
    const QString sample = tools + QStringLiteral("/drc-3.2.0/sample");
    const QString out = tools + QStringLiteral("/ConvolverFilters");
    const QString points = sample + QStringLiteral("/QuilletCustomizedPoints.txt");
    QString s;
    s += QStringLiteral("set -e\ncd '%1'\n").arg(sample);
    for (const char *side : {"Left", "Right"}) {
        s += QStringLiteral("drc --PSPointsFile='%1' --BCInFile=%2SpeakerImpulseResponse44100.pcm "
                            "--PSOutFile=%2Speaker44100SOFT.pcm soft44100.drc >'%3/shellOutput%2.txt' 2>&1\n")
                 .arg(points, QLatin1String(side), QDir::currentPath());
        s += QStringLiteral("mv -f %1Speaker44100SOFT.pcm '%2'\n").arg(QLatin1String(side), out);
    }
    s += QStringLiteral("sox -M -t raw -b 32 -c 1 -e floating-point -r 44100 '%1/LeftSpeaker44100SOFT.pcm' "
                        "-t raw -b 32 -c 1 -e floating-point -r 44100 '%1/RightSpeaker44100SOFT.pcm' "
                        "-t wav -b 32 -e floating-point -r 44100 '%1/Stereo44100SOFT.wav'\n"
                        "rm -f '%1/LeftSpeaker44100SOFT.pcm' '%1/RightSpeaker44100SOFT.pcm'\n")
             .arg(out);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    QTemporaryDir dir;
    const QString tools = dir.filePath(QStringLiteral("tools"));
    if (!run(QStringLiteral("bash"),
             {QStringLiteral(QUILLET_SOURCE_DIR "/scripts/make-tool-folder.sh"), QStringLiteral("--demo"),
              QStringLiteral("--build-dir"), QStringLiteral(QUILLET_BINARY_DIR), tools})) {
        std::fprintf(stderr, "could not build the tool folder\n");
        return 1;
    }
    QDir::setCurrent(dir.path());

    Options options;
    options.setRoomCorrectionRoot(tools);
    Targets targets(options);
    options.setPoints(targets.getTarget(TargetNames::Flat));
    targets.writeTargetPointsFile(44100);

    const QString scriptPath = dir.filePath(QStringLiteral("plain.sh"));
    {
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        script.write(shellScript(tools).toUtf8());
    }

    qint64 quillet = -1;
    qint64 plain = -1;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        SoftOnly listener;
        DrcProcessor(options, listener, QStringLiteral("44100")).run();
        const qint64 q = timer.elapsed();
        if (!QFile::exists(tools + QStringLiteral("/ConvolverFilters/Stereo44100SOFT.wav"))) {
            std::fprintf(stderr, "the Quillet run left no stereo filter\n");
            return 1;
        }
        timer.restart();
        if (!run(QStringLiteral("sh"), {scriptPath})) {
            std::fprintf(stderr, "the plain script failed\n");
            return 1;
        }
        const qint64 p = timer.elapsed();
        quillet = quillet < 0 ? q : std::min(quillet, q);
        plain = plain < 0 ? p : std::min(plain, p);
        std::printf("round %d: Quillet %lld ms, plain script %lld ms\n", i + 1, static_cast<long long>(q),
                    static_cast<long long>(p));
    }
    std::printf("standard soft run at 44100, best of %d: Quillet %lld ms, plain script %lld ms, ratio %.3f "
                "(goal: at most 1.03)\n",
                rounds, static_cast<long long>(quillet), static_cast<long long>(plain),
                static_cast<double>(quillet) / static_cast<double>(plain));
    return 0;
}
