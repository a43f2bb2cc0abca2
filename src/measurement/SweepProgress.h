#pragma once

#include "tools/ToolFolder.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Follows the sweep script's captured output while it grows: which speaker is
// being recorded, how far its sweep is, and what went wrong in each run. The
// command interpreter echoes each script line before it runs it, so the
// echoed record lines split the output into the two speakers' runs.
class SweepProgress {
public:
    struct Run {
        bool started = false;
        // The recorder's failure line, or the interpreter's word that there is
        // no recorder to run.
        std::optional<QString> failure;
        bool programNotFound = false;
        // The run's own result line: its peak, or a warning that it clipped.
        bool peakLine = false;
        bool clipped = false;
        std::optional<double> clockDriftPpm;
    };

    // filterName: the filter a run measures through, whose verified files
    // the record lines name; empty for a plain recording.
    SweepProgress(QString recorderProgram, QString rate, QString filterName = QString());

    // The next bytes of the output; a line is read once its end has come.
    void feed(const QByteArray &bytes);
    // The bytes the output file holds so far beyond `fed()`, fed at once.
    // Starts afresh when the file was started anew (it got shorter).
    void follow(const QString &outputFile);
    qint64 fed() const { return consumed; }

    ToolFolder::Speaker speaker() const { return current; }
    // Of the current speaker's sweep; none before its first progress line.
    std::optional<int> percent() const { return currentPercent; }
    const Run &run(ToolFolder::Speaker speaker) const;

    // What a bar shows of one speaker's sweep `msRunning` into its run of
    // about `secondsPerSpeaker`: the recorder's own percent where it is
    // ahead, else the time that has passed, kept below 100 until the run
    // ends. A recorder that prints no progress then still moves the bar.
    static int shownPercent(std::optional<int> recorderPercent, qint64 msRunning, int secondsPerSpeaker);

private:
    void readLine(const QString &line);

    QString program;
    QString rate;
    QString filterName;
    QByteArray pending;
    qint64 consumed = 0;
    ToolFolder::Speaker current = ToolFolder::Speaker::left;
    std::optional<int> currentPercent;
    Run left;
    Run right;
};
