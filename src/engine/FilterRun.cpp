#include "FilterRun.h"

#include "FilterRunListener.h"
#include "ImpulseCenter.h"
#include "MemoryBudget.h"
#include "SoxProcessor.h"
#include "ToolResults.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/Diagnostics.h"
#include "tools/ScriptRunner.h"
#include "tools/ScriptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <thread>

using Speaker = ToolFolder::Speaker;

namespace {

// Tool folders in which a run of this program works now.
std::mutex claimMutex;
std::condition_variable claimReleased;
std::set<QString> claimedFolders;

QString claimKey(const QString &root)
{
    return QDir::cleanPath(QFileInfo(ToolFolder::fileSystemPath(root)).absoluteFilePath());
}

QString channelWord(Speaker speaker)
{
    return ToolFolder::speakerName(speaker).toLower();
}

} // namespace

struct FilterRun::Pair {
    const PairPlan *plan = nullptr;
    bool ended[2] = {false, false};
    bool madeChannel[2] = {false, false};
    QString failure[2];
    QString center;
    bool stopped = false;
    bool made = false;

    static int index(Speaker speaker) { return speaker == Speaker::left ? 0 : 1; }
    bool failed() const { return !failure[0].isEmpty() || !failure[1].isEmpty(); }
    QString firstFailure() const { return failure[0].isEmpty() ? failure[1] : failure[0]; }
};

FilterRun::FilterRun(Options &options, FilterRunListener &listener, const QString &samplingRate)
    : options(options), listener(listener), samplingRate(samplingRate),
      channelLimit(std::max(1, static_cast<int>(std::thread::hardware_concurrency())))
{
}

FilterRun::~FilterRun()
{
    if (claimedFolder.isEmpty())
        return;
    std::lock_guard lock(claimMutex);
    claimedFolders.erase(claimedFolder);
    claimReleased.notify_all();
}

bool FilterRun::claimToolFolder()
{
    const QString key = claimKey(options.getRoomCorrectionRootPath().value_or(QString()));
    std::unique_lock lock(claimMutex);
    bool told = false;
    while (claimedFolders.count(key) > 0) {
        if (isStopRequested())
            return false;
        if (!told) {
            lock.unlock();
            showStatus(waiting);
            lock.lock();
            told = true;
            continue;
        }
        claimReleased.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (isStopRequested())
        return false;
    claimedFolders.insert(key);
    claimedFolder = key;
    return true;
}

std::optional<FilterRun::Folders> FilterRun::folders(QString *why) const
{
    Folders f;
    f.root = options.getRoomCorrectionRootPath().value_or(QString());
    f.drcFolder = f.root + ToolFolder::drcSampleFolder;
    f.outputFolder = f.root + ToolFolder::convolverFilters;

    // Every path of every line the run will write is checked here, so that a
    // line refused later cannot leave DRC's work half done.
    const auto cdLine = ScriptText::changeFolderLine(f.drcFolder);
    const auto pointsFile = ScriptText::quotedForScript(f.root + ToolFolder::pointsFile);
    const auto outputFolder = ScriptText::quotedForMoveLine(f.outputFolder);
    const auto soxLine =
        SoxProcessor::commandLine(f.root, f.outputFolder, f.outputFolder, f.outputFolder, samplingRate);
    if (!cdLine || !pointsFile || !outputFolder || !soxLine) {
        Diagnostics::report(QStringLiteral("The tool folder ") + f.root +
                            QStringLiteral(" cannot be used in a script; DRC was not run."));
        *why = QStringLiteral("the tool folder's name cannot be used in a script (it holds ") +
               (outputFolder || !cdLine ? QStringLiteral("a double quote or a line break)")
                                        : QStringLiteral("a \"*\" or \"?\")"));
        return std::nullopt;
    }

    QString calibration;
    if (options.isUseMicCompensationFile() && options.getMicCompensationFile()) {
        const QString path = options.getMicCompensationFilePath().value_or(*options.getMicCompensationFile());
        const auto quoted = ScriptText::quotedForScript(path);
        if (!quoted) {
            Diagnostics::report(QStringLiteral("The calibration file ") + path +
                                QStringLiteral(" cannot be used in a script; DRC was not run."));
            *why = QStringLiteral("the calibration file's name cannot be used in a script (it holds a double quote "
                                  "or a line break)");
            return std::nullopt;
        }
        calibration = QStringLiteral("--MCFilterType=M --MCPointsFile=") + *quoted + QLatin1Char(' ');
    }

    // A script that cannot reach the sample folder ends there, rather than
    // run a drc.exe found elsewhere on files that are not the recordings.
    f.cdLine = *cdLine;
    f.drcLinePrefix =
        QStringLiteral("drc.exe ") + calibration + QStringLiteral("--PSPointsFile=") + *pointsFile + QLatin1Char(' ');
    f.quotedOutputFolder = *outputFolder;
    return f;
}

bool FilterRun::ensureOutputFolder(const Folders &folders, QString *why) const
{
    const QString path = ToolFolder::fileSystemPath(folders.outputFolder);
    if (QFileInfo(path).isDir() || QDir().mkpath(path))
        return true;
    Diagnostics::report(QStringLiteral("Could not create the output folder ") + path);
    *why = QStringLiteral("could not create the folder ") + path;
    return false;
}

void FilterRun::showStatus(const QString &text)
{
    listener.setStatus(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QString FilterRun::writePointsFile() const
{
    return Targets(options).writeTargetPointsFile(samplingRate.toInt());
}

void FilterRun::setChannelLimit(int limit)
{
    channelLimit = std::max(1, limit);
}

std::vector<bool> FilterRun::runPairs(const Folders &folders, const std::vector<PairPlan> &plans)
{
    std::vector<Pair> pairs(plans.size());
    for (size_t i = 0; i < plans.size(); ++i)
        pairs[i].plan = &plans[i];
    const int total = static_cast<int>(plans.size()) * 2;
    int ended = 0;
    listener.setProgress(0, total);

    struct Channel {
        size_t pair;
        Speaker speaker;
        enum { waiting, running, done } state = waiting;
    };
    std::vector<Channel> channels;
    for (size_t i = 0; i < pairs.size(); ++i)
        for (Speaker speaker : ToolFolder::speakers)
            channels.push_back({i, speaker});

    std::mutex stateMutex;
    std::condition_variable changed;
    int running = 0;
    qint64 reserved = 0;
    const qint64 need = MemoryBudget::drcPeakBytes(samplingRate);
    std::vector<std::thread> threads;

    const auto channelEnded = [&](Pair &pair, Speaker speaker) {
        pair.ended[Pair::index(speaker)] = true;
        ++ended;
        listener.setProgress(ended, total);
    };

    std::unique_lock lock(stateMutex);
    for (;;) {
        bool anyWaiting = false;
        for (Channel &channel : channels) {
            if (channel.state != Channel::waiting)
                continue;
            Pair &pair = pairs[channel.pair];
            // The right channel of a pair whose left one failed would only
            // make half a filter.
            if (isStopRequested() || (pair.plan->rightTakesLeftCenter && pair.failed())) {
                channel.state = Channel::done;
                channelEnded(pair, channel.speaker);
                continue;
            }
            anyWaiting = true;
        }
        if (!anyWaiting && running == 0)
            break;
        for (size_t c = 0; c < channels.size(); ++c) {
            Channel &channel = channels[c];
            Pair &pair = pairs[channel.pair];
            if (channel.state != Channel::waiting || isStopRequested())
                continue;
            if (channel.speaker == Speaker::right && pair.plan->rightTakesLeftCenter && !pair.ended[0])
                continue;
            if (running >= channelLimit)
                break;
            // One channel always runs, however tight memory is: that is the
            // one-after-another run, which never needed more.
            if (running > 0) {
                const auto available = MemoryBudget::availableBytes();
                if (available && *available - reserved < need + MemoryBudget::headroomBytes)
                    break;
            }
            channel.state = Channel::running;
            ++running;
            reserved += need;
            threads.emplace_back([&, c] {
                RunningTools::setThreadGroup(&tools);
                Channel &mine = channels[c];
                Pair &myPair = pairs[mine.pair];
                QString failure;
                const ChannelEnd end = runChannel(folders, myPair, mine.speaker, &failure);
                bool mergeNow = false;
                {
                    std::lock_guard guard(stateMutex);
                    const int i = Pair::index(mine.speaker);
                    myPair.madeChannel[i] = end == ChannelEnd::made;
                    myPair.failure[i] = failure;
                    myPair.stopped = myPair.stopped || end == ChannelEnd::stopped;
                    const int other = 1 - i;
                    mergeNow = myPair.madeChannel[i] && myPair.madeChannel[other];
                }
                // The channel that ends second merges the pair, on its own thread.
                QString mergeFailure;
                const bool merged = mergeNow && mergePair(folders, myPair, &mergeFailure);
                std::lock_guard guard(stateMutex);
                myPair.made = merged;
                if (mergeNow && !merged) {
                    if (mergeFailure.isEmpty())
                        myPair.stopped = true;
                    else
                        myPair.failure[1] = mergeFailure;
                }
                mine.state = Channel::done;
                channelEnded(myPair, mine.speaker);
                --running;
                reserved -= need;
                changed.notify_all();
                RunningTools::setThreadGroup(nullptr);
            });
        }
        // Memory is looked at again now and then, as other programs give it back.
        changed.wait_for(lock, std::chrono::milliseconds(200));
    }
    lock.unlock();
    for (std::thread &thread : threads)
        thread.join();

    std::vector<bool> result;
    for (Pair &pair : pairs) {
        result.push_back(pair.made);
        if (pair.made) {
            std::lock_guard guard(mutex);
            made << pair.plan->what;
            continue;
        }
        removePartialFiles(folders, *pair.plan);
        if (pair.failed() && !cancelled.load())
            addFailure(pair.plan->what, pair.firstFailure());
    }
    return result;
}

FilterRun::ChannelEnd FilterRun::runChannel(const Folders &folders, Pair &pair, Speaker speaker, QString *failure)
{
    const PairPlan &plan = *pair.plan;
    const QString result = plan.resultName(speaker);
    const QString testConvolution = plan.testConvolutionName(speaker);
    const QString output = plan.outputName(speaker);
    // Results of an earlier run of the same names must not pass for this run's.
    removeIfPresent(folders.drcFolder + QLatin1Char('\\') + result);
    removeIfPresent(folders.outputFolder + QLatin1Char('\\') + result);
    removeIfPresent(folders.drcFolder + QLatin1Char('\\') + testConvolution);

    QString center;
    if (speaker == Speaker::right && plan.rightTakesLeftCenter) {
        std::lock_guard lock(mutex);
        center = pair.center;
    }
    showStatus(plan.channelStatus(speaker));
    QString arguments = QStringLiteral("--BCInFile=") + ToolFolder::impulseFileName(speaker, plan.rate) +
                        QStringLiteral(" --PSOutFile=") + result + QStringLiteral(" --TCOutFile=") + testConvolution;
    if (!center.isEmpty())
        arguments += QStringLiteral(" --BCImpulseCenterMode=M --BCImpulseCenter=") + center;
    if (!plan.parameters.isEmpty())
        arguments += QLatin1Char(' ') + plan.parameters;
    arguments += QLatin1Char(' ') + plan.baseFile;
    const QStringList lines{folders.cdLine, folders.drcLinePrefix + arguments,
                            QStringLiteral("move /y ") + result + QLatin1Char(' ') + folders.quotedOutputFolder};

    QString why;
    const bool ran = ScriptRunner::runScript(plan.scriptName(speaker), lines, output, &why);
    if (isStopRequested())
        return ChannelEnd::stopped;
    if (!ran) {
        *failure = why.isEmpty() ? QStringLiteral("DRC did not finish in time (see ") + output + QLatin1Char(')') : why;
        return ChannelEnd::failed;
    }

    if (speaker == Speaker::left) {
        showStatus(QStringLiteral("Parsing results to find center"));
        const auto found = ImpulseCenter::parseResultsFile(output);
        if (!found || (plan.rightTakesLeftCenter && *found == ImpulseCenter::notFound)) {
            *failure = QStringLiteral("no impulse center in ") + output;
            return ChannelEnd::failed;
        }
        std::lock_guard lock(mutex);
        pair.center = *found;
        leftCenter = *found;
    }

    const QString resultPath = ToolFolder::fileSystemPath(folders.outputFolder + QLatin1Char('\\') + result);
    const qint64 samples = ToolResults::expectedSamples(
        ToolFolder::fileSystemPath(folders.drcFolder + QLatin1Char('\\') + plan.baseFile), plan.parameters, plan.rate);
    if (const auto problem = ToolResults::rawProblem(resultPath, channelWord(speaker), samples)) {
        const bool full = ToolResults::outputTellsOfFullDisk(output) ||
                          (QFileInfo::exists(resultPath) && ToolResults::diskLacks(resultPath, samples * 4));
        *failure = (full ? ToolResults::diskFull : *problem) + QStringLiteral(" (see ") + output + QLatin1Char(')');
        return ChannelEnd::failed;
    }
    if (const auto warning = ToolResults::firstWarning(output))
        addWarning(plan.what, *warning + QStringLiteral(" (see ") + output + QLatin1Char(')'));
    return ChannelEnd::made;
}

bool FilterRun::mergePair(const Folders &folders, Pair &pair, QString *failure)
{
    const PairPlan &plan = *pair.plan;
    const QString slash = ToolFolder::convolverFiltersSlash;
    const QString left = folders.root + slash + plan.resultName(Speaker::left);
    const QString right = folders.root + slash + plan.resultName(Speaker::right);
    const QString wav = folders.root + slash + plan.wavName();
    // SoX writes beside the filter; only a checked file replaces the older one.
    const QString partial = wav + QStringLiteral(".partial");
    removeIfPresent(partial);

    showStatus(plan.wavStatus);
    const auto command = SoxProcessor::commandLine(folders.root, left, right, partial, plan.rate);
    if (!command) {
        *failure = QStringLiteral("a path cannot stand on SoX's command line");
        return false;
    }
    const bool ran = ScriptRunner::runDirect(*command);
    if (isStopRequested()) {
        removeIfPresent(partial);
        return false;
    }
    if (!ran) {
        *failure = QStringLiteral("SoX could not be started");
        return false;
    }
    const qint64 frames = QFileInfo(ToolFolder::fileSystemPath(left)).size() / 4;
    const QString partialPath = ToolFolder::fileSystemPath(partial);
    if (const auto problem = ToolResults::wavProblem(partialPath, plan.rate.toInt(), frames)) {
        const bool full = QFileInfo::exists(partialPath) && ToolResults::diskLacks(partialPath, frames * 8 + 4096);
        *failure = full ? ToolResults::diskFull : *problem;
        removeIfPresent(partial);
        return false;
    }
    if (const auto why = replaceFile(partial, wav)) {
        *failure = QStringLiteral("could not replace ") + plan.wavName() + QStringLiteral(": ") + *why;
        removeIfPresent(partial);
        return false;
    }
    removeIfPresent(left);
    removeIfPresent(right);
    for (Speaker speaker : ToolFolder::speakers) {
        const QString name = plan.testConvolutionName(speaker);
        const QString from = folders.drcFolder + QLatin1Char('\\') + name;
        if (exists(from))
            replaceFile(from, folders.root + slash + name);
    }
    return true;
}

void FilterRun::removePartialFiles(const Folders &folders, const PairPlan &plan) const
{
    for (Speaker speaker : ToolFolder::speakers) {
        for (const QString &folder : {folders.drcFolder, folders.outputFolder}) {
            removeIfPresent(folder + QLatin1Char('\\') + plan.resultName(speaker));
        }
        removeIfPresent(folders.drcFolder + QLatin1Char('\\') + plan.testConvolutionName(speaker));
    }
    removeIfPresent(folders.root + ToolFolder::convolverFiltersSlash + plan.wavName() + QStringLiteral(".partial"));
}

void FilterRun::addFailure(const QString &what, const QString &reason)
{
    std::lock_guard lock(mutex);
    failures << what + QStringLiteral(": ") + reason;
}

void FilterRun::addWarning(const QString &what, const QString &warning)
{
    std::lock_guard lock(mutex);
    const QString prefix = what + QStringLiteral(": ");
    for (const QString &w : warnings)
        if (w.startsWith(prefix))
            return;
    warnings << prefix + warning;
}

QString FilterRun::finalStatus(const QString &madeText) const
{
    std::lock_guard lock(mutex);
    if (cancelled.load())
        return QStringLiteral("Cancelled; finished: ") +
               (made.isEmpty() ? QStringLiteral("none") : made.join(QStringLiteral(", ")));
    QString status = finished + madeText;
    if (!failures.isEmpty())
        status += QStringLiteral("; failed: ") + failures.join(QStringLiteral(", "));
    if (!warnings.isEmpty())
        status += QStringLiteral("; DRC warned: ") + warnings.join(QStringLiteral(", "));
    return status;
}

void FilterRun::requestStop()
{
    stopRequested.store(true);
}

void FilterRun::cancel()
{
    cancelled.store(true);
    stopRequested.store(true);
    tools.terminate();
}

QString FilterRun::lastLeftCenter() const
{
    std::lock_guard lock(mutex);
    return leftCenter;
}

bool FilterRun::exists(const QString &toolPath)
{
    return QFileInfo::exists(ToolFolder::fileSystemPath(toolPath));
}

void FilterRun::removeIfPresent(const QString &toolPath)
{
    const QString path = ToolFolder::fileSystemPath(toolPath);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        Diagnostics::report(QStringLiteral("Could not delete ") + path);
}

std::optional<QString> FilterRun::replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(ToolFolder::fileSystemPath(from)).toStdString()),
                            std::filesystem::path(QFile::encodeName(ToolFolder::fileSystemPath(to)).toStdString()),
                            error);
    if (!error)
        return std::nullopt;
    Diagnostics::report(QStringLiteral("Could not rename ") + from + QStringLiteral(" to ") + to +
                        QStringLiteral(": ") + QString::fromStdString(error.message()));
    return QString::fromStdString(error.message());
}
