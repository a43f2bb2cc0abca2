#pragma once

#include "PairPlan.h"
#include "tools/RunningTools.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class FilterRunListener;
class Options;

// The work a standard and a custom run share: claim the tool folder, make
// its paths safe for a script, run the channel runs of a list of pairs as
// far at once as cores and memory allow, check what DRC and SoX wrote, put a
// checked filter in place of the older one, and sum it all up in the final
// status. A failed or cancelled pair removes its partial files and leaves
// every older filter as it was.
class FilterRun {
public:
    static inline const QString finished = QStringLiteral("Finished generating filters");
    static inline const QString waiting = QStringLiteral("Waiting for the other filter run to finish");

    // One run's folders as the settings hold them when it starts, with the
    // script pieces every channel shares already in their safe form.
    struct Folders {
        QString root;
        QString drcFolder;
        QString outputFolder;
        QString cdLine;
        QString drcLinePrefix;
        QString quotedOutputFolder;
        // The calibration file as chosen, when the run uses one.
        std::optional<QString> calibrationFile;
    };

    FilterRun(Options &options, FilterRunListener &listener, const QString &samplingRate);
    // Gives the tool folder back, if the run still holds it.
    ~FilterRun();
    FilterRun(const FilterRun &) = delete;
    FilterRun &operator=(const FilterRun &) = delete;

    // Waits while another run of this program works in the same tool folder,
    // since all runs share the points file and the sample folder. False when
    // the run was stopped meanwhile.
    bool claimToolFolder();
    // Lets the next run into the tool folder. Called as soon as the run's
    // work is done, since the owner may keep a finished run for a long time.
    void releaseToolFolder();

    // The folders for the tool folder and calibration choice of this moment,
    // with the chosen calibration file converted into the sample folder for
    // this run's rate; or none with the reason in `why` when a path cannot
    // stand in a script line (checked for every line of the run before any
    // tool starts) or the calibration file cannot be converted.
    std::optional<Folders> folders(QString *why) const;
    // A missing "ConvolverFilters" would turn "move /y" into a rename onto a
    // file of that name.
    bool ensureOutputFolder(const Folders &folders, QString *why) const;

    // The status goes to the tab, then the run pauses for 1 ms.
    void showStatus(const QString &text);
    // Writes the points file and returns its text, or none with the reason
    // in `why` when the file on disk could not be made to hold that text:
    // DRC would make a filter for another target from a cut-off or stale one.
    std::optional<QString> writePointsFile(QString *why) const;

    // Puts `text` beside the filter of `pair` as its record, through a
    // checked write; a failure counts against the pair.
    bool writeRecord(const Folders &folders, const PairPlan &pair, const QString &text);

    // Runs every pair of `plans` and returns, per plan, whether its filter
    // now lies in the output folder. Failures and warnings are kept for
    // finalStatus(); progress goes to the listener.
    std::vector<bool> runPairs(const Folders &folders, const std::vector<PairPlan> &plans);

    // At most this many channel runs at once (default: the number of cores).
    void setChannelLimit(int limit);
    // Where the run learns how much memory is free before it starts another
    // channel (default: MemoryBudget::availableBytes).
    void setAvailableMemory(std::function<std::optional<qint64>()> source);

    // `what` failed for `reason`: "soft 44100: the disk is full".
    void addFailure(const QString &what, const QString &reason);
    // "Finished generating filters" followed by `made` (": Stereo44100CUSTOM_3.wav"
    // or nothing), the failures and DRC's warnings; after a cancel,
    // "Cancelled; finished: " and the filters made.
    QString finalStatus(const QString &made = QString()) const;

    // From any thread: no further tool starts; cancel() also stops the
    // running ones at once.
    void requestStop();
    void cancel();
    bool isStopRequested() const { return stopRequested.load(); }

    // The center found in the left channel that ended last.
    QString lastLeftCenter() const;

    static bool exists(const QString &toolPath);
    static void removeIfPresent(const QString &toolPath);
    // Renames `from` over `to` (tool path texts) in one step; the reason when not.
    static std::optional<QString> replaceFile(const QString &from, const QString &to);

private:
    struct Pair;
    enum class ChannelEnd { made, failed, stopped };

    // One channel's job: its DRC run, then the merge when it ends second.
    void runChannelJob(const Folders &folders, Pair &pair, ToolFolder::Speaker speaker);
    std::vector<bool> sumUp(const Folders &folders, std::vector<Pair> &pairs);
    ChannelEnd runChannel(const Folders &folders, Pair &pair, ToolFolder::Speaker speaker, QString *failure);
    bool mergePair(const Folders &folders, Pair &pair, QString *failure);
    void removePartialFiles(const Folders &folders, const PairPlan &plan) const;
    void addWarning(const QString &what, const QString &warning);
    // The status names what runs now: the channel's own step when it runs
    // alone, else every filter being made.
    void channelEntered(const Pair &pair, ToolFolder::Speaker speaker);
    void channelLeft(const Pair &pair, ToolFolder::Speaker speaker);
    QString runningStatus() const;

    Options &options;
    FilterRunListener &listener;
    QString samplingRate;
    QString claimedFolder;
    int channelLimit;
    std::function<std::optional<qint64>()> availableMemory;
    RunningTools::Group tools;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> cancelled{false};
    mutable std::mutex mutex;
    QStringList failures;
    QStringList warnings;
    QStringList made;
    QString leftCenter;
    std::vector<std::pair<const Pair *, ToolFolder::Speaker>> runningChannels;
};
