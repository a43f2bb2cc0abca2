#pragma once

#include "QtPrinting.h"

#include "engine/StandardFilterRunListener.h"

#include <QString>
#include <QStringList>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

class Options;

// A tool folder below the working directory whose drc.exe and sox.exe are the
// stand-in that logs every call (see FakeTool.cpp).
class FakeToolFolder {
public:
    struct Call {
        QString tool;
        QString workingDirectory;
        QStringList arguments;
        // The value of the first "--Name=" argument, or a null text.
        QString option(const QString &name) const;
    };

    // `folderName` lies in the working directory; `config` lines go into
    // fake-tool.cfg after the log line.
    explicit FakeToolFolder(const QString &folderName = QStringLiteral("tools"), const QStringList &config = {});

    // The tool folder's path text, as the settings hold it.
    QString root() const { return rootPath; }
    QString drcFolder() const;
    QString outputFolder() const;
    void useIn(Options &options) const;
    void setConfig(const QStringList &config) const;
    // Both impulse files of `rate` in the DRC folder.
    void recordImpulses(const QString &rate) const;
    void writeFile(const QString &path, const QByteArray &bytes = "x") const;
    // The files of the output folder and the DRC folder that a run leaves on
    // its way (channel results, test convolutions, unchecked filters).
    QStringList partialFiles() const;

    std::vector<Call> calls() const;
    // For each call: tool name, the channel's input or output and the base file.
    QStringList callSummary() const;

private:
    QString rootPath;
    QString logPath;
};

// A tool folder made afresh by scripts/make-tool-folder.sh --demo in the
// working directory: Debian's real DRC and SoX and the synthetic room's
// recordings. Empty, with the reason in `why`, where that cannot be had.
QString makeDemoToolFolder(QString *why);

// Reads a text file of the working directory; CR LF kept.
QByteArray readBytes(const QString &path);
// The entries of a folder, sorted.
QStringList folderEntries(const QString &path);

// Records every call of a run in order, from whichever thread it comes.
class RecordingListener : public StandardFilterRunListener {
public:
    explicit RecordingListener(std::set<FilterType> selected = {}) : selected(std::move(selected)) {}

    void setStatus(const QString &text) override;
    void enableDisableGenerateFiltersButton(bool enabled) override;
    bool checkSelectedFilterType(FilterType type) override;
    void setProgress(int finished, int total) override;
    void setTimeLeft(qint64 milliseconds) override;

    QStringList events() const;
    QStringList statuses() const;
    QString lastStatus() const;
    std::set<std::thread::id> threads() const;
    // "3/10" for each progress report, in order.
    QStringList progress() const;
    // Each estimate of the time left, in order.
    std::vector<qint64> timesLeft() const;
    // Waits (up to a minute) until a status starting with `prefix` was shown.
    bool waitForStatus(const QString &prefix) const;

private:
    void record(const QString &event);

    std::set<FilterType> selected;
    mutable std::mutex mutex;
    QStringList log;
    QStringList progressLog;
    std::vector<qint64> timeLeftLog;
    std::set<std::thread::id> threadIds;
};
