#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

class FilterRunListener;
class Options;

// What a standard and a custom run do alike: read the folders and make them
// safe for a script, run one channel's DRC script, tell whether a result was
// written by this run, pause after each status, and sum up the failures in
// the final status.
class DrcRunSteps {
public:
    static inline const QString finished = QStringLiteral("Finished generating filters");

    // One filter's folders as the settings hold them when it starts, with the
    // script pieces every channel shares already in their safe form.
    struct Folders {
        QString root;
        QString drcFolder;
        QString outputFolder;
        QString cdLine;
        QString drcLinePrefix;
        QString quotedOutputFolder;
    };

    // When a file looked before a step, to tell afterwards whether the step wrote it.
    struct FileStamp {
        bool existed = false;
        QDateTime modified;
        qint64 size = -1;
    };

    DrcRunSteps(Options &options, FilterRunListener &listener, const QString &samplingRate);

    // The folders for the tool folder and calibration choice of this moment.
    // None, after a diagnostic on standard error, when a path cannot be made
    // safe for a script line.
    std::optional<Folders> folders() const;

    // The status goes to the tab, then the run pauses for 1 ms.
    void showStatus(const QString &text);
    void writePointsFile() const;
    // A missing "ConvolverFilters" would turn "move /y" into a rename onto a
    // file of that name.
    bool ensureOutputFolder(const Folders &folders) const;

    // The three lines of a channel's script: into the DRC folder, DRC with
    // `drcArguments` after the points file, the result into the output folder.
    static QStringList scriptLines(const Folders &folders, const QString &drcArguments, const QString &resultName);

    // Runs one channel's script with its output in `outputName`: whether
    // `resultName` then lies in the output folder, or none when the script
    // could not be written or run to its end. A result of that name left over
    // from an earlier run is removed first, so it cannot pass for this run's.
    std::optional<bool> runChannel(const Folders &folders, const QString &scriptName, const QString &drcArguments,
                                   const QString &resultName, const QString &outputName) const;

    static FileStamp stamp(const QString &toolPath);
    static bool writtenSince(const QString &toolPath, const FileStamp &before);
    static bool exists(const QString &toolPath);
    static void removeIfPresent(const QString &toolPath);

    // `what` failed, e.g. "soft 44100 (see drcOutputLeft44100soft.txt)".
    void addFailure(const QString &what);
    // "Finished generating filters", followed by the failures if there were any.
    QString finishedStatus() const;

    // A run whose owner goes away starts no further tool.
    void requestStop() { stopRequested.store(true); }
    bool isStopRequested() const { return stopRequested.load(); }

    const QString &getSamplingRate() const { return samplingRate; }
    Options &getOptions() const { return options; }
    FilterRunListener &getListener() const { return listener; }

private:
    Options &options;
    FilterRunListener &listener;
    QString samplingRate;
    QStringList failures;
    std::atomic<bool> stopRequested{false};
};
