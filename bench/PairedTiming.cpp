/*
 * Runs competing pieces of work in a rotating order, times each one, and samples the memory of
 * this process tree from a second thread meanwhile. The measuring loop fills a Result indexed by
 * side and then by round, and the ratio functions divide two sides round by round, so entries with
 * the same round index belong together. External programs are started as children and waited for,
 * which is how their memory gets into the samples.
 */
#include "PairedTiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Resident memory of the process `pid` and all its descendants, from /proc
// (Linux only, like the shell scripts the benchmarks compare against).
qint64 treeResidentBytes(qint64 pid)
{
    // Maps a parent's id to the ids of its children, so the tree can be walked downwards although
    // /proc only names each process's parent.
    std::multimap<qint64, qint64> children;
    std::map<qint64, qint64> resident;
#ifdef Q_OS_WIN
    // No /proc there: the loop below finds nothing and the peak reads 0.
    const long page = 4096;
#else
    const long page = sysconf(_SC_PAGESIZE);
#endif
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 id = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // A process can end between the listing and these opens, so a failed open just leaves it
        // out of the sum.
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        QFile statm(QStringLiteral("/proc/") + entry + QStringLiteral("/statm"));
        if (!stat.open(QIODevice::ReadOnly) || !statm.open(QIODevice::ReadOnly))
            continue;
        // The name in parentheses may hold blanks; the fields after it do not.
        const QByteArray line = stat.readAll();
        // For "42 (my prog) S 7 ..." the text after the last parenthesis is "S 7 ...", so field 0
        // is the state and field 1 the parent's id, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2)
            continue;
        children.emplace(fields[1].toLongLong(), id);
        // The second number in statm is the resident size in pages, hence the multiplication by
        // the page size.
        resident[id] = statm.readAll().split(' ').value(1).toLongLong() * page;
    }
    qint64 total = 0;
    std::vector<qint64> todo{pid};
    while (!todo.empty()) {
        const qint64 id = todo.back();
        todo.pop_back();
        // An id that was not read gets an entry of 0 here, so it adds nothing to the total.
        total += resident[id];
        for (auto [it, end] = children.equal_range(id); it != end; ++it)
            todo.push_back(it->second);
    }
    return total;
}

// The whole milliseconds are converted before dividing, so 1012 against 1000 gives 1.012 and not
// 1.
double ratioOf(const PairedTiming::Result &result, size_t a, size_t b, size_t round)
{
    return static_cast<double>(result.milliseconds[a][round]) / static_cast<double>(result.milliseconds[b][round]);
}

// Side b needs at least as many rounds as side a. The sorting lets callers take the median from
// the middle and the extremes from the ends.
std::vector<double> sortedRatios(const PairedTiming::Result &result, size_t a, size_t b)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < result.milliseconds[a].size(); ++round)
        ratios.push_back(ratioOf(result, a, b, round));
    std::sort(ratios.begin(), ratios.end());
    return ratios;
}

} // namespace

QString PairedTiming::makeToolFolder(const QString &folder)
{
    if (!runProgram(QStringLiteral("bash"),
                    {QStringLiteral(QUILLET_SOURCE_DIR "/scripts/make-tool-folder.sh"), QStringLiteral("--demo"),
                     QStringLiteral("--build-dir"), QStringLiteral(QUILLET_BINARY_DIR), folder})) {
        std::fprintf(stderr, "could not build the tool folder %s\n", qPrintable(folder));
        return {};
    }
    return folder;
}

// Blocks for up to one hour. A program that cannot start, runs out of time, crashes or exits with
// another code gives false. Its standard output is dropped to keep the printed results readable,
// but its errors are passed through.
bool PairedTiming::runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(60 * 60 * 1000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool PairedTiming::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The flush brings out a failure of the buffered write, such as a full disk, while it can
    // still be returned.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

bool PairedTiming::measure(const std::vector<Side> &sides, int rounds, Result *result)
{
    result->milliseconds.assign(sides.size(), {});
    result->peakBytes.assign(sides.size(), 0);
    const qint64 self = QCoreApplication::applicationPid();
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (size_t k = 0; k < sides.size(); ++k) {
            // With three sides the order is 0, 1, 2 in the first round, then 1, 2, 0, then 2, 0,
            // 1, so no side always has the same place.
            const size_t s = (k + static_cast<size_t>(round)) % sides.size();
            std::atomic<bool> done{false};
            std::atomic<qint64> peak{0};
            // The peak is the growth above this level: a tree that goes from 100 to 300 MiB is
            // recorded as 200.
            const qint64 before = treeResidentBytes(self);
            std::thread sampler([&] {
                while (!done.load()) {
                    // Only the sampler writes peak, so the separate load and store cannot lose an
                    // update. Spikes shorter than the 50 ms pause can be missed.
                    peak.store(std::max(peak.load(), treeResidentBytes(self) - before));
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
            QElapsedTimer timer;
            timer.start();
            const bool ran = sides[s].run();
            // Read before the join, so the sampler's last pause is not counted as the side's time.
            const qint64 elapsed = timer.elapsed();
            done.store(true);
            sampler.join();
            if (!ran) {
                std::printf("\n");
                std::fprintf(stderr, "%s failed\n", qPrintable(sides[s].name));
                return false;
            }
            result->milliseconds[s].push_back(elapsed);
            result->peakBytes[s] = std::max(result->peakBytes[s], peak.load());
            std::printf(" %s %lld ms;", qPrintable(sides[s].name), static_cast<long long>(elapsed));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return true;
}

double PairedTiming::medianRatio(const Result &result, size_t a, size_t b)
{
    const std::vector<double> ratios = sortedRatios(result, a, b);
    if (ratios.empty())
        return 0;
    const size_t n = ratios.size();
    // An even count averages the two middle values: with four ratios, those at index 1 and 2.
    return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

QString PairedTiming::ratioText(const Result &result, size_t a, size_t b)
{
    const std::vector<double> ratios = sortedRatios(result, a, b);
    if (ratios.empty())
        return QStringLiteral("no pairs");
    return QStringLiteral("ratio median %1 (%2 to %3 over %4 pairs)")
        .arg(medianRatio(result, a, b), 0, 'f', 3)
        .arg(ratios.front(), 0, 'f', 3)
        .arg(ratios.back(), 0, 'f', 3)
        .arg(ratios.size());
}
