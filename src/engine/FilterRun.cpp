/*
 * Turns pairs of channel plans into two-channel WAV filters by running DRC and SoX, several
 * channels at a time. A run claims the tool folder, writes the points file, prepares the folders
 * and then calls runPairs(), which gives a scheduler two jobs per pair. Each job goes through
 * runChannel(), and the one that completes its pair goes on to mergePair(). sumUp() then collects
 * results, failures and warnings for finalStatus(). The job threads share the pairs, the list of
 * running channels and the messages under `mutex`; the claims shared by the runs of this process
 * are under claimMutex.
 */
#include "FilterRun.h"

#include "CalibrationFile.h"
#include "FilterRunListener.h"
#include "ImpulseCenter.h"
#include "MemoryBudget.h"
#include "RunRecord.h"
#include "RunScheduler.h"
#include "SoxProcessor.h"
#include "ToolResults.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/CheckedWrite.h"
#include "tools/Diagnostics.h"
#include "tools/ScriptRunner.h"
#include "tools/ScriptText.h"
#include "tools/ToolFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

using Speaker = ToolFolder::Speaker;

namespace {

// Tool folders in which a run of this program works now.
std::mutex claimMutex;
// Signalled when a run of this process gives a folder back. A release by another process sends no
// signal here, so waiters also need a timeout.
std::condition_variable claimReleased;
// Holds keys made by claimKey(), not the paths as the settings spell them.
std::set<QString> claimedFolders;
// The claims other Quillet processes see, one for each folder claimed here.
std::map<QString, std::unique_ptr<ToolFolderLock>> folderLocks;

// Under claimMutex: whether no other process works in the folder of `key`
// either; the lock is then held until the claim is released.
bool takeFolderLock(const QString &key, const QString &root)
{
    // Local until the try has succeeded, so a refused lock object is destroyed on return and
    // leaves no entry in folderLocks.
    auto lock = std::make_unique<ToolFolderLock>(root, ToolFolderLock::Kind::work);
    if (lock->tryTake() == ToolFolderLock::Outcome::heldElsewhere)
        return false;
    folderLocks[key] = std::move(lock);
    return true;
}

// Brings different spellings of a folder to one key, so two runs cannot both claim it: paths
// ending in "drc/" and in "x/../drc" under the same parent come out alike.
QString claimKey(const QString &root)
{
    return QDir::cleanPath(QFileInfo(ToolFolder::fileSystemPath(root)).absoluteFilePath());
}

Speaker speakerOf(size_t job)
{
    // Relies on runPairs() adding the left job of a pair first: job 5 is odd, so it is the right
    // channel of pair 5 / 2 = 2.
    return job % 2 == 0 ? Speaker::left : Speaker::right;
}

QString channelWord(Speaker speaker)
{
    return ToolFolder::speakerName(speaker).toLower();
}

} // namespace

// What the two channel threads of one pair tell each other and sumUp(). Index 0 of the arrays is
// the left channel, 1 the right one. The threads write under the run's mutex; sumUp() reads after
// the scheduler has returned.
struct FilterRun::Pair {
    // Points into the vector given to runPairs(), which must therefore stay unchanged while the
    // run works.
    const PairPlan *plan = nullptr;
    size_t order = 0;
    bool madeChannel[2] = {false, false};
    // An empty text means that the channel did not fail. A failed merge puts its reason into slot
    // 1, which is free by then because both channels succeeded.
    QString failure[2];
    QString warning[2];
    // Written by the left channel's thread, and read by the right one when its plan takes the left
    // center.
    QString center;
    bool stopped = false;
    // True only once mergePair() has put the finished WAV in its place; two good channels alone
    // are not enough.
    bool made = false;

    static int index(Speaker speaker) { return speaker == Speaker::left ? 0 : 1; }
    bool failed() const { return !failure[0].isEmpty() || !failure[1].isEmpty(); }
    // The left channel's reason wins, so a pair gives one reason in the final status even if both
    // channels failed.
    QString firstFailure() const { return failure[0].isEmpty() ? failure[1] : failure[0]; }
};

// hardware_concurrency() may return 0 when the number is unknown, hence the lower bound of one
// channel.
FilterRun::FilterRun(Options &options, FilterRunListener &listener, const QString &samplingRate)
    : options(options), listener(listener), samplingRate(samplingRate),
      channelLimit(std::max(1, static_cast<int>(std::thread::hardware_concurrency()))),
      availableMemory(&MemoryBudget::availableBytes)
{
}

FilterRun::~FilterRun()
{
    releaseToolFolder();
}

// Does nothing when this run holds no claim, so it can follow a failed claim and be called again
// by the destructor.
void FilterRun::releaseToolFolder()
{
    std::lock_guard lock(claimMutex);
    if (claimedFolder.isEmpty())
        return;
    claimedFolders.erase(claimedFolder);
    // Destroying the lock object is what lets other processes have the folder.
    folderLocks.erase(claimedFolder);
    claimedFolder.clear();
    // All waiters are woken because they may be waiting for different folders; a single wake-up
    // could reach a run that still cannot go on.
    claimReleased.notify_all();
}

// Waits as long as it takes for the folder and returns false only after a stop request. While it
// returns false, claimedFolder stays as it was, so a later release gives back nothing that belongs
// to another run.
bool FilterRun::claimToolFolder()
{
    const QString root = options.getRoomCorrectionRootPath().value_or(QString());
    const QString key = claimKey(root);
    std::unique_lock lock(claimMutex);
    bool told = false;
    // A run of another Quillet on the folder is waited for as one of this one's.
    while (claimedFolders.count(key) > 0 || !takeFolderLock(key, root)) {
        if (isStopRequested())
            return false;
        if (!told) {
            // showStatus() calls the listener and sleeps, so claimMutex is let go meanwhile; other
            // runs could not release their folders otherwise. The folder may become free in that
            // gap, so the loop tests again before it waits.
            lock.unlock();
            showStatus(waiting);
            lock.lock();
            told = true;
            continue;
        }
        // Neither a stop request nor another process signals the condition variable. The limit of
        // 100 ms makes the loop look again for both.
        claimReleased.wait_for(lock, std::chrono::milliseconds(100));
    }
    // The loop condition has already stored the folder lock, but claimedFolder is not set yet, so
    // releaseToolFolder() would not find it. It has to be erased here.
    if (isStopRequested()) {
        folderLocks.erase(key);
        return false;
    }
    claimedFolders.insert(key);
    claimedFolder = key;
    return true;
}

// Builds the script pieces that the channels share. On failure it returns none and puts the reason
// in `*why`, so `why` must not be null.
std::optional<FilterRun::Folders> FilterRun::folders(QString *why) const
{
    Folders made;
    made.root = options.getRoomCorrectionRootPath().value_or(QString());
    made.drcFolder = made.root + ToolFolder::drcSampleFolder;
    made.outputFolder = made.root + ToolFolder::convolverFilters;

    // Every path of every line the run will write is checked here, so that a
    // line refused later cannot leave DRC's work half done. A script that
    // cannot enter the DRC folder ends there, or "drc.exe" would be looked up
    // in the working directory.
    const auto cdLine = ScriptText::changeFolderLine(made.drcFolder);
    const auto pointsFile = ScriptText::quotedForScript(made.root + ToolFolder::pointsFile);
    const auto outputFolder = ScriptText::quotedForMoveLine(made.outputFolder);
    // Built only to learn whether SoX's command line can hold the folder's name; the output folder
    // stands in for the file names. mergePair() builds the line that is run.
    const auto soxLine =
        SoxProcessor::commandLine(made.root, made.outputFolder, made.outputFolder, made.outputFolder, samplingRate);
    const QString converted = made.drcFolder + QLatin1Char('\\') + ToolFolder::calibrationFileName(samplingRate);
    const auto quotedConverted = ScriptText::quotedForScript(converted);
    // Wildcards are given as the cause only when the move line refuses the folder although the cd
    // line accepted it. In the other cases the text names a double quote or a line break.
    if (!cdLine || !pointsFile || !outputFolder || !soxLine || !quotedConverted) {
        Diagnostics::report(QStringLiteral("The tool folder ") + made.root +
                            QStringLiteral(" cannot be used in a script; DRC was not run."));
        *why = QStringLiteral("the tool folder's name cannot be used in a script (it holds ") +
               (outputFolder || !cdLine ? QStringLiteral("a double quote or a line break)")
                                        : QStringLiteral("a \"*\" or \"?\")"));
        return std::nullopt;
    }

    // DRC reads none of the forms calibration files come in, and needs the
    // curve from 0 Hz to half the rate; it gets the chosen file converted
    // for this run's rate, in the sample folder, so the user's own path
    // never stands in a script either.
    QString calibration;
    if (options.isUseMicCompensationFile() && options.getMicCompensationFile()) {
        const QString chosen = options.getMicCompensationFilePath().value_or(*options.getMicCompensationFile());
        // A calibration that cannot be converted ends the run here, since filters made without it
        // would not be what the settings ask for.
        if (!CalibrationFile::convertForDrc(ToolFolder::fileSystemPath(chosen), ToolFolder::fileSystemPath(converted),
                                            samplingRate.toInt(), why)) {
            Diagnostics::report(QStringLiteral("The calibration file ") + chosen + QStringLiteral(" was not used (") +
                                *why + QStringLiteral("); DRC was not run."));
            return std::nullopt;
        }
        // The space at the end separates these options from --PSPointsFile, which is appended
        // directly. Without calibration the string stays empty and the line has no MC options.
        calibration = QStringLiteral("--MCFilterType=M --MCPointsFile=") + *quotedConverted + QLatin1Char(' ');
        made.calibrationFile = ToolFolder::shownPath(chosen);
    }

    made.cdLine = *cdLine;
    // Ends with a space too, so runChannel() can append a channel's arguments as they are.
    made.drcLinePrefix = ToolFolder::drcProgram + QLatin1Char(' ') + calibration + QStringLiteral("--PSPointsFile=") +
                         *pointsFile + QLatin1Char(' ');
    made.quotedOutputFolder = *outputFolder;
    return made;
}

// Asks for a folder, not just for an existing name: with a plain file in that place mkpath()
// fails, and the run ends before a script could move a result onto it.
bool FilterRun::ensureOutputFolder(const Folders &folders, QString *why) const
{
    const QString path = ToolFolder::fileSystemPath(folders.outputFolder);
    if (QFileInfo(path).isDir() || QDir().mkpath(path))
        return true;
    Diagnostics::report(QStringLiteral("Could not create the output folder ") + path);
    *why = QStringLiteral("could not create the folder ") + path;
    return false;
}

// A record that cannot be written is listed as a failure in the final status, even though the
// pair's WAV may already be in place.
bool FilterRun::writeRecord(const Folders &folders, const PairPlan &pair, const QString &text)
{
    const QString name = pair.recordName();
    const QString record = RunRecord::fileIn(folders.root, pair.rate, pair.filterName);
    // A returned value is the error text; none means that the file was written.
    if (const auto error = CheckedWrite::replace(ToolFolder::fileSystemPath(record), text.toUtf8())) {
        Diagnostics::report(QStringLiteral("Could not write ") + record + QStringLiteral(": ") + *error);
        addFailure(pair.what, QStringLiteral("could not write ") + name + QStringLiteral(": ") + *error);
        return false;
    }
    return true;
}

// Call it without holding `mutex` or claimMutex: it runs the listener's code and sleeps, which
// would hold up the other channels.
void FilterRun::showStatus(const QString &text)
{
    listener.setStatus(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Has to come before the channels run, because DRC reads this file through --PSPointsFile. Returns
// the text written, or none with the reason in `*why`.
std::optional<QString> FilterRun::writePointsFile(QString *why) const
{
    const auto text = Targets(options).writeTargetPointsFile(samplingRate.toInt(), why);
    if (!text)
        Diagnostics::report(QStringLiteral("The points file does not hold the target; DRC was not run."));
    return text;
}

// Zero and negative limits count as 1, so that the run can still make progress. runPairs() reads
// the value when it builds its scheduler; a later change does not reach that scheduler.
void FilterRun::setChannelLimit(int limit)
{
    channelLimit = std::max(1, limit);
}

void FilterRun::setAvailableMemory(std::function<std::optional<qint64>()> source)
{
    availableMemory = std::move(source);
}

// Returns one flag per plan, in the order of the plans.
std::vector<bool> FilterRun::runPairs(const Folders &folders, const std::vector<PairPlan> &plans)
{
    // Sized once at the start, since the jobs hold references to the elements and growing the
    // vector would invalidate them.
    std::vector<Pair> pairs(plans.size());
    RunScheduler scheduler(channelLimit, MemoryBudget::drcPeakBytes(samplingRate), MemoryBudget::headroomBytes,
                           availableMemory);
    // Job 2i is pair i's left channel, 2i + 1 its right one.
    for (size_t i = 0; i < plans.size(); ++i) {
        pairs[i].plan = &plans[i];
        pairs[i].order = i;
        // A right channel that needs the left center gets the left job as its predecessor; for the
        // first pair, job 1 then waits for job 0. Without that need both may run side by side.
        const RunScheduler::Job left = scheduler.add();
        scheduler.add(plans[i].rightTakesLeftCenter ? std::optional(left) : std::nullopt);
    }
    // Progress counts channels, not filters: three pairs give a total of 6.
    const int total = static_cast<int>(plans.size()) * 2;
    int ended = 0;
    listener.setProgress(0, total);

    RunScheduler::Hooks hooks;
    hooks.stopRequested = [this] { return isStopRequested(); };
    hooks.work = [&](RunScheduler::Job job) { runChannelJob(folders, pairs[job / 2], speakerOf(job)); };
    // The right channel of a pair whose left one failed would only make half a filter.
    hooks.drop = [&](RunScheduler::Job job) {
        // A dropped right channel leaves its madeChannel flag false, so the pair is not merged and
        // sumUp() reports the left channel's reason. When the right channel does not need the
        // center, it runs even if the left one failed.
        const Pair &pair = pairs[job / 2];
        std::lock_guard guard(mutex);
        return pair.plan->rightTakesLeftCenter && pair.failed();
    };
    hooks.ended = [&](const RunScheduler::Ended &end) {
        listener.setProgress(++ended, total);
        if (end.timeLeftMs)
            listener.setTimeLeft(*end.timeLeftMs);
    };
    // The hooks refer to local variables of this method, so they must not be used after it
    // returns. sumUp() comes after the scheduler because it reads what the jobs left in the pairs.
    scheduler.run(hooks);
    return sumUp(folders, pairs);
}

void FilterRun::runChannelJob(const Folders &folders, Pair &pair, Speaker speaker)
{
    // Cancel ends every tool the channel starts, the merge's SoX included.
    const RunningTools::GroupScope scope(tools);
    QString failure;
    const ChannelEnd end = runChannel(folders, pair, speaker, &failure);
    // Taken off the list before a merge starts, so the status does not count this channel as
    // running while SoX works.
    channelLeft(pair, speaker);
    bool mergeNow = false;
    {
        std::lock_guard guard(mutex);
        const int i = Pair::index(speaker);
        // Setting the own flag and testing the other's happen under one lock. If both channels end
        // together, just the later one sees both flags set, so a pair is merged once.
        pair.madeChannel[i] = end == ChannelEnd::made;
        pair.failure[i] = failure;
        pair.stopped = pair.stopped || end == ChannelEnd::stopped;
        mergeNow = pair.madeChannel[i] && pair.madeChannel[1 - i];
    }
    // The channel that ends second merges the pair, on its own thread.
    if (!mergeNow)
        return;
    // The merge runs without the mutex: it lasts as long as SoX does, and the other pairs need the
    // lock meanwhile.
    QString mergeFailure;
    const bool merged = mergePair(folders, pair, &mergeFailure);
    // Only the merging thread speaks for the filter: the other channel's
    // thread may get here after it.
    std::lock_guard guard(mutex);
    pair.made = merged;
    if (!merged) {
        // mergePair() leaves the reason empty only when it gave up on a stop request, which is not
        // listed as a failure.
        if (mergeFailure.isEmpty())
            pair.stopped = true;
        else
            pair.failure[1] = mergeFailure;
    }
}

std::vector<bool> FilterRun::sumUp(const Folders &folders, std::vector<Pair> &pairs)
{
    // Summed up in the order of the plans, whichever channel ended first.
    std::vector<bool> result;
    for (Pair &pair : pairs) {
        result.push_back(pair.made);
        // At most one warning per pair is passed on, the left channel's first.
        for (const QString &warning : pair.warning)
            if (!warning.isEmpty()) {
                addWarning(pair.plan->what, warning);
                break;
            }
        if (pair.made) {
            std::lock_guard guard(mutex);
            made << pair.plan->what;
            continue;
        }
        // Reached by failed, stopped and unstarted pairs alike. A finished WAV from an earlier run
        // is not among the names removed.
        removePartialFiles(folders, *pair.plan);
        if (pair.failed() && !cancelled.load())
            addFailure(pair.plan->what, pair.firstFailure());
    }
    return result;
}

// Runs DRC for one channel and checks what it wrote. `*failure` is filled only when the result is
// ChannelEnd::failed; a stopped channel gives no reason.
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
    // The scheduler has let the left job end first, so the center is there by now. It is copied
    // under the lock because the script runs long after.
    if (speaker == Speaker::right && plan.rightTakesLeftCenter) {
        std::lock_guard lock(mutex);
        center = pair.center;
    }
    channelEntered(pair, speaker);
    // These names carry no folder, since the script's first line changes into the DRC folder,
    // where they are read and written.
    QString arguments = QStringLiteral("--BCInFile=") + ToolFolder::impulseFileName(speaker, plan.rate) +
                        QStringLiteral(" --PSOutFile=") + result + QStringLiteral(" --TCOutFile=") + testConvolution;
    // Mode M makes DRC use the given center instead of searching for one, so both channels refer
    // to the same point in time. A left center of 5000 gives "--BCImpulseCenterMode=M
    // --BCImpulseCenter=5000".
    if (!center.isEmpty())
        arguments += QStringLiteral(" --BCImpulseCenterMode=M --BCImpulseCenter=") + center;
    if (!plan.parameters.isEmpty())
        arguments += QLatin1Char(' ') + plan.parameters;
    // The configuration file comes last, after the options.
    arguments += QLatin1Char(' ') + plan.baseFile;
    const QStringList lines{folders.cdLine, folders.drcLinePrefix + arguments,
                            QStringLiteral("move /y ") + result + QLatin1Char(' ') + folders.quotedOutputFolder};

    QString why;
    const bool ran = ScriptRunner::runScript(plan.scriptName(speaker), lines, output, &why);
    // Tested before `ran`, because a script whose tool was ended by cancel() may look like a
    // failed one and would otherwise be reported as such.
    if (isStopRequested())
        return ChannelEnd::stopped;
    if (!ran) {
        *failure = why.isEmpty() ? QStringLiteral("DRC did not finish in time (see ") + output + QLatin1Char(')') : why;
        return ChannelEnd::failed;
    }

    if (speaker == Speaker::left) {
        showStatus(QStringLiteral("Parsing results to find center"));
        const auto found = ImpulseCenter::parseResultsFile(output);
        // A parsed file without a center is a failure only if the right channel depends on it;
        // otherwise the value is kept as it is. A file that cannot be parsed is a failure in both
        // cases.
        if (!found || (plan.rightTakesLeftCenter && *found == ImpulseCenter::notFound)) {
            *failure = QStringLiteral("no impulse center in ") + output;
            return ChannelEnd::failed;
        }
        std::lock_guard lock(mutex);
        pair.center = *found;
        // Shared by the whole run, so with several pairs at once the left channel that got here
        // last decides what lastLeftCenter() returns.
        leftCenter = *found;
    }

    // Looked for in the output folder, so a result that DRC did not write and one that was not
    // moved are both noticed here.
    const QString resultPath = ToolFolder::fileSystemPath(folders.outputFolder + QLatin1Char('\\') + result);
    const qint64 samples = ToolResults::expectedSamples(
        ToolFolder::fileSystemPath(folders.drcFolder + QLatin1Char('\\') + plan.baseFile), plan.parameters, plan.rate);
    if (const auto problem = ToolResults::rawProblem(resultPath, channelWord(speaker), samples)) {
        // A sample takes 4 bytes, so 65536 samples need 262144. Free space is considered only if a
        // file exists; without one, the full disk must be told by DRC's own output.
        const bool full = ToolResults::outputTellsOfFullDisk(output) ||
                          (QFileInfo::exists(resultPath) && ToolResults::diskLacks(resultPath, samples * 4));
        *failure = (full ? ToolResults::diskFull : *problem) + QStringLiteral(" (see ") + output + QLatin1Char(')');
        return ChannelEnd::failed;
    }
    if (const auto problem = ToolResults::rawSamplesProblem(resultPath, channelWord(speaker), samples)) {
        *failure = *problem + QStringLiteral(" (see ") + output + QLatin1Char(')');
        return ChannelEnd::failed;
    }
    // A warning does not fail the channel. It waits in the pair until sumUp() passes it on.
    if (const auto warning = ToolResults::firstWarning(output)) {
        std::lock_guard lock(mutex);
        pair.warning[Pair::index(speaker)] = *warning + QStringLiteral(" (see ") + output + QLatin1Char(')');
    }
    return ChannelEnd::made;
}

// Needs both raw results checked and in the output folder, and must run once per pair. It returns
// false with an empty `*failure` when the run was stopped, and with a reason in the other cases.
bool FilterRun::mergePair(const Folders &folders, Pair &pair, QString *failure)
{
    const PairPlan &plan = *pair.plan;
    const QString slash = ToolFolder::convolverFiltersSlash;
    const QString left = folders.root + slash + plan.resultName(Speaker::left);
    const QString right = folders.root + slash + plan.resultName(Speaker::right);
    const QString wav = folders.root + slash + plan.wavName();
    // SoX writes beside the filter; only a checked file replaces the older one.
    // A partial file left by an earlier run must not pass for SoX's work. On
    // failure removePartialFiles() takes this run's away with the pair's other files.
    const QString partial = folders.root + slash + plan.partialWavName();
    removeIfPresent(partial);

    showStatus(plan.wavStatus);
    const auto command = SoxProcessor::commandLine(folders.root, left, right, partial, plan.rate);
    if (!command) {
        *failure = QStringLiteral("a path cannot stand on SoX's command line");
        return false;
    }
    // Tells only whether SoX could be started; what it wrote is judged by wavProblem() below.
    const bool ran = ScriptRunner::runDirect(*command);
    // As in runChannel(), the stop test comes first, so that a SoX ended by cancel() is not taken
    // for an error.
    if (isStopRequested())
        return false;
    if (!ran) {
        *failure = QStringLiteral("SoX could not be started");
        return false;
    }
    // The raw file holds 4 bytes per sample of one channel, so 262144 bytes give 65536 frames for
    // the WAV.
    const qint64 frames = QFileInfo(ToolFolder::fileSystemPath(left)).size() / 4;
    const QString partialPath = ToolFolder::fileSystemPath(partial);
    if (const auto problem = ToolResults::wavProblem(partialPath, plan.rate.toInt(), frames)) {
        // A frame holds two channels of 4 bytes each: 65536 frames need 65536 * 8 + 4096 = 528384
        // bytes.
        const bool full = QFileInfo::exists(partialPath) && ToolResults::diskLacks(partialPath, frames * 8 + 4096);
        *failure = full ? ToolResults::diskFull : *problem;
        return false;
    }
    if (const auto why = replaceFile(partial, wav)) {
        *failure = QStringLiteral("could not replace ") + plan.wavName() + QStringLiteral(": ") + *why;
        return false;
    }
    // The raw results go only after the WAV has its final name. On the earlier returns they are
    // left for removePartialFiles().
    removeIfPresent(left);
    removeIfPresent(right);
    for (Speaker speaker : ToolFolder::speakers) {
        const QString name = plan.testConvolutionName(speaker);
        const QString from = folders.drcFolder + QLatin1Char('\\') + name;
        // The filter is already in place at this point, so a test convolution that is missing or
        // cannot be moved does not change the pair's result.
        if (exists(from))
            replaceFile(from, folders.root + slash + name);
    }
    return true;
}

void FilterRun::removePartialFiles(const Folders &folders, const PairPlan &plan) const
{
    for (Speaker speaker : ToolFolder::speakers) {
        // A result can lie in either folder, depending on whether the script got as far as its
        // move line.
        for (const QString &folder : {folders.drcFolder, folders.outputFolder}) {
            removeIfPresent(folder + QLatin1Char('\\') + plan.resultName(speaker));
        }
        removeIfPresent(folders.drcFolder + QLatin1Char('\\') + plan.testConvolutionName(speaker));
    }
    removeIfPresent(folders.root + ToolFolder::convolverFiltersSlash + plan.partialWavName());
}

// The text is made under the lock, where the list cannot change, but shown after it, because
// showStatus() sleeps.
void FilterRun::channelEntered(const Pair &pair, Speaker speaker)
{
    QString text;
    {
        std::lock_guard lock(mutex);
        runningChannels.emplace_back(&pair, speaker);
        text = runningStatus();
    }
    showStatus(text);
}

void FilterRun::channelLeft(const Pair &pair, Speaker speaker)
{
    QString text;
    {
        std::lock_guard lock(mutex);
        const auto found =
            std::find(runningChannels.begin(), runningChannels.end(), std::pair<const Pair *, Speaker>(&pair, speaker));
        if (found != runningChannels.end())
            runningChannels.erase(found);
        // When the last channel leaves, the text stays empty and the status shown before remains
        // until the next step replaces it.
        if (!runningChannels.empty())
            text = runningStatus();
    }
    if (!text.isEmpty())
        showStatus(text);
}

// The caller must hold `mutex` and the list must not be empty.
QString FilterRun::runningStatus() const
{
    if (runningChannels.size() == 1)
        return runningChannels.front().first->plan->channelStatus(runningChannels.front().second);
    // Several at once: the filters in the order of the run, each once.
    std::vector<const Pair *> pairs;
    // Both channels of "soft 44100" and one of "normal 44100" give "Generating soft 44100, normal
    // 44100 (3 channels at once)": the filters are listed once, the channels are counted singly.
    for (const auto &[pair, speaker] : runningChannels)
        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end())
            pairs.push_back(pair);
    // The list is in the order in which channels started; sorting by plan keeps the names from
    // changing places as channels come and go.
    std::sort(pairs.begin(), pairs.end(), [](const Pair *a, const Pair *b) { return a->order < b->order; });
    QStringList whats;
    for (const Pair *pair : pairs)
        whats << pair->plan->what;
    return QStringLiteral("Generating ") + whats.join(QStringLiteral(", ")) + QStringLiteral(" (") +
           QString::number(runningChannels.size()) + QStringLiteral(" channels at once)");
}

// Takes the mutex itself, so it must not be called by code that already holds it.
void FilterRun::addFailure(const QString &what, const QString &reason)
{
    std::lock_guard lock(mutex);
    failures << what + QStringLiteral(": ") + reason;
}

void FilterRun::addWarning(const QString &what, const QString &warning)
{
    std::lock_guard lock(mutex);
    // The colon belongs to the comparison: without it, a filter called "soft 4410" would match an
    // entry for "soft 44100" and lose its own warning.
    const QString prefix = what + QStringLiteral(": ");
    for (const QString &w : warnings)
        if (w.startsWith(prefix))
            return;
    warnings << prefix + warning;
}

// After a cancel only the finished filters are named, and failures and warnings are left out. A
// run ended by requestStop() alone gets the usual text.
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

// Sets the flag only. Tools already running go on to their end, and the run sees the flag at its
// next test.
void FilterRun::requestStop()
{
    stopRequested.store(true);
}

void FilterRun::cancel()
{
    // Both flags are set before the tools are ended. A thread whose tool disappears then finds the
    // stop request and does not report a failure.
    cancelled.store(true);
    stopRequested.store(true);
    tools.terminate();
}

// Empty until a left channel has delivered its center.
QString FilterRun::lastLeftCenter() const
{
    std::lock_guard lock(mutex);
    return leftCenter;
}

bool FilterRun::exists(const QString &toolPath)
{
    return QFileInfo::exists(ToolFolder::fileSystemPath(toolPath));
}

// A missing file is no error; a delete that fails is reported as a diagnostic and not returned to
// the caller.
void FilterRun::removeIfPresent(const QString &toolPath)
{
    const QString path = ToolFolder::fileSystemPath(toolPath);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        Diagnostics::report(QStringLiteral("Could not delete ") + path);
}

// Returns none on success and the error text otherwise. std::filesystem::rename() replaces an
// existing target, which QFile::rename() refuses to do.
std::optional<QString> FilterRun::replaceFile(const QString &from, const QString &to)
{
    // With an error code the call reports failure without throwing, so no exception leaves a job's
    // thread for a rename that fails.
    std::error_code error;
    std::filesystem::rename(ToolFolder::nativePath(ToolFolder::fileSystemPath(from)),
                            ToolFolder::nativePath(ToolFolder::fileSystemPath(to)), error);
    if (!error)
        return std::nullopt;
    Diagnostics::report(QStringLiteral("Could not rename ") + from + QStringLiteral(" to ") + to +
                        QStringLiteral(": ") + QString::fromStdString(error.message()));
    return QString::fromStdString(error.message());
}
