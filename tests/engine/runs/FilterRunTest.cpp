// How the runs share the machine and the tool folder: channels side by side,
// cancel, two runs at once, and what reaches the final status.
#include "engine/FilterRun.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "engine/ConfigurationEntries.h"
#include "engine/CustomFilterDrcProcessor.h"
#include "engine/DrcProcessor.h"
#include "engine/MemoryBudget.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif
#include <thread>

namespace {

const std::set<FilterType> allTypes(FilterTypes::all.begin(), FilterTypes::all.end());

// A tool folder of its own below the working directory, with recordings at
// the given rates and the Flat target in the settings.
struct Folder {
    FakeToolFolder tools;
    Options options;

    Folder(const QString &name, const QStringList &rates, const QStringList &config = {}) : tools(name, config)
    {
        for (const QString &rate : rates)
            tools.recordImpulses(rate);
        tools.useIn(options);
        options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    }

    // Every file a run left in the output folder, by name.
    std::map<QString, QByteArray> outputFiles() const
    {
        std::map<QString, QByteArray> files;
        for (const QString &name : QDir(tools.outputFolder()).entryList(QDir::Files))
            files[name] = readBytes(tools.outputFolder() + QLatin1Char('/') + name);
        return files;
    }
};

std::map<QString, QByteArray> scripts()
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir().entryList({QStringLiteral("*.bat")}, QDir::Files))
        files[name] = readBytes(name);
    return files;
}

// How many DRC calls of `tools` have begun.
size_t drcCalls(const FakeToolFolder &tools)
{
    size_t n = 0;
    for (const auto &call : tools.calls())
        n += call.tool == QStringLiteral("drc.exe") ? 1 : 0;
    return n;
}

bool waitUntil(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

const ConfigurationEntries softEntries(FilterType::soft, SamplingRate::_44100);

} // namespace

TEST(FilterRun, AllTypesRunSideBySideAndMakeWhatOneAfterTheOtherMakes)
{
    ScopedWorkingDirectory cwd;
    std::map<QString, QByteArray> alone, aloneScripts;
    {
        Folder one(QStringLiteral("tools"), {QStringLiteral("44100")});
        RecordingListener listener(allTypes);
        DrcProcessor processor(one.options, listener, QStringLiteral("44100"));
        processor.setChannelLimit(1);
        processor.run();
        ASSERT_EQ(listener.lastStatus(), "Finished generating filters");
        alone = one.outputFiles();
        aloneScripts = scripts();
        QDir(one.tools.root()).removeRecursively();
    }
    for (const QString &name : QDir().entryList({QStringLiteral("*.bat"), QStringLiteral("*.txt")}, QDir::Files))
        QFile::remove(name);

    // Each DRC holds until all ten are inside DRC together.
    const QString go = QDir::current().absoluteFilePath(QStringLiteral("go"));
    Folder side(QStringLiteral("tools"), {QStringLiteral("44100")}, {QStringLiteral("wait-for=") + go});
    RecordingListener listener(allTypes);
    {
        DrcProcessor processor(side.options, listener, QStringLiteral("44100"));
        processor.setChannelLimit(10);
        // Ten at once whatever this machine has free.
        processor.setAvailableMemory([] { return std::optional<qint64>(); });
        // The call log lies in the working directory and still holds the first run's calls.
        const size_t before = drcCalls(side.tools);
        processor.start();
        EXPECT_TRUE(waitUntil([&] { return drcCalls(side.tools) >= before + 10; }));
        side.tools.writeFile(go);
    }
    EXPECT_EQ(listener.lastStatus(), "Finished generating filters");
    // The status names everything that runs, not the channel that started last.
    EXPECT_TRUE(listener.statuses().contains("Generating erb 44100, minimal 44100, soft 44100, normal 44100, strong "
                                             "44100 (10 channels at once)"))
        << listener.statuses().join('\n').toStdString();
    // Five filters, each with two test convolutions and its record; the
    // records name when the two folders' recordings were made, so only the
    // rest has to match byte for byte.
    EXPECT_EQ(side.outputFiles().size(), 20u);
    const auto withoutRecords = [](std::map<QString, QByteArray> files) {
        std::erase_if(files, [](const auto &file) { return file.first.endsWith(QStringLiteral(".txt")); });
        return files;
    };
    EXPECT_EQ(withoutRecords(side.outputFiles()).size(), 15u);
    EXPECT_TRUE(withoutRecords(side.outputFiles()) == withoutRecords(alone));
    EXPECT_TRUE(scripts() == aloneScripts);
    EXPECT_TRUE(side.tools.partialFiles().isEmpty());

    // An estimate after every channel that ran; nothing is left after the last.
    ASSERT_EQ(listener.timesLeft().size(), 10u);
    EXPECT_EQ(listener.timesLeft().back(), 0);

    // Progress counts every channel once, up to all ten.
    const QStringList progress = listener.progress();
    ASSERT_EQ(progress.size(), 11);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(progress[i], QString::number(i) + QStringLiteral("/10"));
}

TEST(FilterRun, CancelStopsTheToolsAndKeepsEveryOlderFilter)
{
    ScopedWorkingDirectory cwd;
    // Soft stays inside DRC until it is stopped; erb finishes.
    Folder f(QStringLiteral("tools"), {QStringLiteral("44100")},
             {QStringLiteral("wait-for=never"), QStringLiteral("wait-only-for=soft44100.drc")});
    f.tools.writeFile(f.tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.wav"), "earlier");
    f.tools.writeFile(f.tools.root() + QStringLiteral("/ConvolverFilters/rtcLeft44100soft.pcm"), "earlier");
    RecordingListener listener({FilterType::erb, FilterType::soft});
    {
        DrcProcessor processor(f.options, listener, QStringLiteral("44100"));
        processor.start();
        ASSERT_TRUE(waitUntil([&] {
            return drcCalls(f.tools) == 4 && QFileInfo::exists(f.tools.outputFolder() + "/Stereo44100ERB.wav");
        }));
        processor.cancel();
    }
    EXPECT_EQ(listener.lastStatus(), "Cancelled; finished: erb 44100");
    EXPECT_EQ(listener.events().last(), "button on");
    // Killed inside its wait: the stand-in never got to print a line.
    EXPECT_FALSE(readBytes(QStringLiteral("drcOutputLeft44100soft.txt")).contains("DRC stand-in"));
    EXPECT_EQ(readBytes(f.tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.wav")), "earlier");
    EXPECT_EQ(readBytes(f.tools.outputFolder() + QStringLiteral("/rtcLeft44100soft.pcm")), "earlier");
    EXPECT_TRUE(f.tools.partialFiles().isEmpty()) << f.tools.partialFiles().join(' ').toStdString();
    EXPECT_EQ(drcCalls(f.tools), 4u);

    // A custom run cancelled in its left channel never starts the right one.
    RecordingListener custom;
    {
        CustomFilterDrcProcessor processor(f.options, custom, QStringLiteral("44100"), softEntries);
        processor.start();
        ASSERT_TRUE(waitUntil([&] { return drcCalls(f.tools) == 5; }));
        processor.cancel();
    }
    EXPECT_EQ(custom.lastStatus(), "Cancelled; finished: none");
    EXPECT_EQ(drcCalls(f.tools), 5u);
    EXPECT_FALSE(QFileInfo::exists(f.tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.wav")));
    EXPECT_TRUE(f.tools.partialFiles().isEmpty()) << f.tools.partialFiles().join(' ').toStdString();
}

TEST(FilterRun, TwoRunsAtOnceInOneToolFolderMakeWhatEachMakesAlone)
{
    ScopedWorkingDirectory cwd;
    const QStringList rates{QStringLiteral("44100"), QStringLiteral("96000")};
    const QString center = QStringLiteral("left-print=Impulse center found at sample 300.");
    // The custom curve ends at its rate's half, so a run given the other
    // run's points file would make another filter.
    std::map<QString, QByteArray> alone;
    {
        Folder a(QStringLiteral("alone"), rates, {center});
        RecordingListener standard({FilterType::soft});
        DrcProcessor(a.options, standard, QStringLiteral("96000")).run();
        RecordingListener custom;
        CustomFilterDrcProcessor(a.options, custom, QStringLiteral("44100"), softEntries).run();
        ASSERT_EQ(custom.lastStatus(), "Finished generating filters: Stereo44100CUSTOM_1.wav");
        alone = a.outputFiles();
    }

    const QString go = QDir::current().absoluteFilePath(QStringLiteral("go"));
    Folder both(QStringLiteral("both"), rates, {QStringLiteral("wait-for=") + go, center});
    RecordingListener standard({FilterType::soft});
    RecordingListener custom;
    {
        DrcProcessor first(both.options, standard, QStringLiteral("96000"));
        CustomFilterDrcProcessor second(both.options, custom, QStringLiteral("44100"), softEntries);
        const size_t before = drcCalls(both.tools);
        first.start();
        ASSERT_TRUE(waitUntil([&] { return drcCalls(both.tools) == before + 2; }));
        second.start();
        EXPECT_TRUE(custom.waitForStatus(QStringLiteral("Waiting for the other filter run to finish")));
        both.tools.writeFile(go);
    }
    EXPECT_EQ(standard.lastStatus(), "Finished generating filters");
    EXPECT_EQ(custom.lastStatus(), "Finished generating filters: Stereo44100CUSTOM_1.wav");
    const auto made = both.outputFiles();
    EXPECT_EQ(made.size(), alone.size());
    for (const auto &[name, bytes] : alone) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(made.count(name));
        // The record names its own tool folder's points, which are the same;
        // only when the two folders' recordings were made differs.
        const auto withoutTimes = [](QByteArray record) {
            static const QRegularExpression time(QStringLiteral(", recorded [0-9: -]+\n"));
            return QString::fromUtf8(record).replace(time, QStringLiteral(", recorded\n"));
        };
        EXPECT_EQ(withoutTimes(made.at(name)), withoutTimes(bytes));
    }
}

TEST(FilterRun, DrcWarningsReachTheFinalStatusBriefly)
{
    ScopedWorkingDirectory cwd;
    Folder f(QStringLiteral("tools"), {QStringLiteral("44100")},
             {QStringLiteral("left-print=!!Warning: input signal too short for correct signal prewindowing, spurious "
                             "spikes may be generated.")});
    RecordingListener listener({FilterType::soft, FilterType::normal});
    DrcProcessor(f.options, listener, QStringLiteral("44100")).run();

    EXPECT_EQ(listener.lastStatus(),
              "Finished generating filters; DRC warned: soft 44100: input signal too short for correct signal "
              "prewindowing (see drcOutputLeft44100soft.txt), normal 44100: input signal too short for correct "
              "signal prewindowing (see drcOutputLeft44100normal.txt)");
    EXPECT_TRUE(QFileInfo::exists(f.tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.wav")));
}

// However many cores there are, a channel starts only while the memory DRC
// needs fits beside what the running ones have taken; one always runs.
TEST(FilterRun, ChannelsStartOnlyWhileTheirMemoryFits)
{
    const qint64 need = MemoryBudget::drcPeakBytes(QStringLiteral("44100"));
    struct Case {
        const char *name;
        qint64 available;
        size_t atOnce;
    };
    const Case cases[] = {
        {"room for two", 2 * need + MemoryBudget::headroomBytes, 2},
        {"room for three", 3 * need + MemoryBudget::headroomBytes + need / 2, 3},
        {"room for none", need / 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkingDirectory cwd;
        const QString go = QDir::current().absoluteFilePath(QStringLiteral("go"));
        Folder f(QStringLiteral("tools"), {QStringLiteral("44100")}, {QStringLiteral("wait-for=") + go});
        RecordingListener listener;
        DrcProcessor standard(f.options, listener, QStringLiteral("44100"));
        const std::vector<PairPlan> plans{standard.plan(FilterType::soft), standard.plan(FilterType::normal)};

        FilterRun run(f.options, listener, QStringLiteral("44100"));
        run.setChannelLimit(10);
        run.setAvailableMemory([&c] { return std::optional<qint64>(c.available); });
        QString why;
        const auto folders = run.folders(&why);
        ASSERT_TRUE(folders) << why.toStdString();
        ASSERT_TRUE(run.writePointsFile(&why)) << why.toStdString();
        std::vector<bool> made;
        std::thread worker([&] { made = run.runPairs(*folders, plans); });

        EXPECT_TRUE(waitUntil([&] { return drcCalls(f.tools) >= c.atOnce; }));
        // Time enough for a channel that should wait to have started wrongly.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(drcCalls(f.tools), c.atOnce);
        f.tools.writeFile(go);
        worker.join();
        EXPECT_EQ(made, (std::vector<bool>{true, true}));
        EXPECT_EQ(drcCalls(f.tools), 4u);
    }
}

// DRC given a cut-off or stale points file makes a filter for another target.
TEST(FilterRun, APointsFileThatDoesNotHoldTheTargetRunsNoTool)
{
    struct Case {
        const char *name;
        bool folderInTheWay;
        long sizeLimit; // 0: none
        bool noCurve;
        const char *why;
    };
    const Case cases[] = {
        {"a folder of that name", true, 0, false,
         "could not write QuilletCustomizedPoints.txt: Filename refers to a directory"},
        {"a file-size limit cuts it", false, 30, false,
         "could not write QuilletCustomizedPoints.txt: the disk is full"},
        {"no target curve", false, 0, true, "there is no target curve to write into QuilletCustomizedPoints.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
#ifdef Q_OS_WIN
        if (c.sizeLimit) // Windows has no file-size limit to make a write fail part way
            continue;
#endif
        ScopedWorkingDirectory cwd;
        Folder f(QStringLiteral("tools"), {QStringLiteral("44100")});
        if (c.noCurve)
            f.options.setPoints(nullptr);
        const QString points = f.tools.drcFolder() + QStringLiteral("/QuilletCustomizedPoints.txt");
        const QByteArray older = "0 0.0\n10 0.0\n";
        f.tools.writeFile(points, older);
        if (c.folderInTheWay) {
            QFile::remove(points);
            QDir().mkpath(points);
        }
        RecordingListener standard({FilterType::soft, FilterType::normal});
        RecordingListener custom;
        {
#ifndef Q_OS_WIN
            struct rlimit saved {};
            getrlimit(RLIMIT_FSIZE, &saved);
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            if (c.sizeLimit) {
                struct rlimit limited = saved;
                limited.rlim_cur = c.sizeLimit;
                setrlimit(RLIMIT_FSIZE, &limited);
            }
#endif
            DrcProcessor(f.options, standard, QStringLiteral("44100")).run();
            CustomFilterDrcProcessor(f.options, custom, QStringLiteral("44100"), softEntries).run();
#ifndef Q_OS_WIN
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
#endif
        }
        const QString why = QString::fromUtf8(c.why);
        EXPECT_EQ(standard.lastStatus(), QStringLiteral("Finished generating filters; failed: soft 44100: ") + why +
                                             QStringLiteral(", normal 44100: ") + why);
        EXPECT_EQ(custom.lastStatus(), QStringLiteral("Finished generating filters; failed: custom 44100: ") + why);
        EXPECT_TRUE(f.tools.calls().empty());
        EXPECT_TRUE(QDir().entryList({QStringLiteral("*.bat")}, QDir::Files).isEmpty());
        EXPECT_EQ(standard.events().last(), "button on");
        if (!c.folderInTheWay) {
            EXPECT_EQ(readBytes(points), older);
        }
    }
}

// A tab keeps its last run until the next press: a run that has ended must
// not hold the tool folder for that long.
TEST(FilterRun, AFinishedRunKeptByItsOwnerLetsTheNextRunIn)
{
    ScopedWorkingDirectory cwd;
    Folder f(QStringLiteral("tools"), {QStringLiteral("44100")},
             {QStringLiteral("left-print=Impulse center found at sample 300.")});
    RecordingListener standardListener({FilterType::soft});
    DrcProcessor standard(f.options, standardListener, QStringLiteral("44100"));
    standard.start();
    ASSERT_TRUE(waitUntil([&] { return standardListener.events().contains("button on"); }));

    RecordingListener customListener;
    CustomFilterDrcProcessor custom(f.options, customListener, QStringLiteral("44100"), softEntries);
    custom.start();
    const bool ended = waitUntil([&] { return customListener.events().contains("button on"); });
    if (!ended)
        custom.cancel(); // else it would wait for good, and so would this test
    ASSERT_TRUE(ended);
    EXPECT_FALSE(customListener.statuses().contains(FilterRun::waiting));
    EXPECT_EQ(customListener.lastStatus(), "Finished generating filters: Stereo44100CUSTOM_1.wav");
}

namespace {

// Another Quillet process that holds the tool folder for a run of its own.
struct OtherQuilletsRun {
    QProcess process;
    explicit OtherQuilletsRun(const QString &root)
    {
        process.start(QUILLET_OTHER_QUILLET, {QStringLiteral("hold"), root, QStringLiteral("work")});
        EXPECT_TRUE(process.waitForReadyRead(20000));
        EXPECT_EQ(process.readLine().trimmed(), "held");
    }
    ~OtherQuilletsRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.closeWriteChannel();
            process.waitForFinished(20000);
        }
    }
};

} // namespace

TEST(FilterRun, ARunOfAnotherQuilletInTheFolderIsWaitedForAndACrashedOneIsNot)
{
    const struct {
        const char *name;
        std::function<void(QProcess &)> end;
    } endings[] = {
        {"its run ends", [](QProcess &other) { other.closeWriteChannel(); }},
        {"it is killed", [](QProcess &other) { other.kill(); }},
    };
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.name);
        ScopedWorkingDirectory cwd;
        Folder folder(QStringLiteral("tools"), {QStringLiteral("44100")});
        OtherQuilletsRun other(folder.tools.root());
        RecordingListener listener({FilterType::soft});
        DrcProcessor run(folder.options, listener, QStringLiteral("44100"));
        run.start();
        // The same words and progress strip as a wait for the other tab.
        ASSERT_TRUE(listener.waitForStatus(FilterRun::waiting));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(drcCalls(folder.tools), 0u) << "a tool started while the other Quillet works there";
        ending.end(other.process);
        ASSERT_TRUE(other.process.waitForFinished(20000));
        ASSERT_TRUE(waitUntil([&] { return listener.lastStatus().startsWith(QStringLiteral("Finished")); }));
        EXPECT_EQ(listener.lastStatus(), "Finished generating filters");
        EXPECT_EQ(drcCalls(folder.tools), 2u);
    }
}
