#include "FakeToolFolder.h"

#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns from the enclosing function, which must therefore be void. A failed copy
// ends only this helper; the constructor carries on with the test marked as failed.
void copyExecutable(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, so a folder made again under the same name needs the old
    // program gone first.
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

// The equals sign belongs to the prefix, so asking for "BCInFile" finds "--BCInFile=a.pcm" and
// gives "a.pcm", but passes over a longer name that merely starts the same way.
QString FakeToolFolder::Call::option(const QString &name) const
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString &a : arguments) {
        if (a.startsWith(prefix))
            return a.mid(prefix.size());
    }
    return {};
}

// Both paths are made absolute here, so a later change of working directory does not move them. An
// existing log is not cleared: a test that makes a second folder has to count from the calls
// already there.
FakeToolFolder::FakeToolFolder(const QString &folderName, const QStringList &config)
    : rootPath(QDir::current().absoluteFilePath(folderName)),
      logPath(QDir::current().absoluteFilePath(QStringLiteral("fake-tool-calls.log")))
{
    QDir().mkpath(drcFolder());
    QDir().mkpath(rootPath + QStringLiteral("/sox-14.3.2"));
    QDir().mkpath(outputFolder());
    copyExecutable(QStringLiteral(FAKE_TOOL_PATH), drcFolder() + QStringLiteral("/drc.exe"));
    copyExecutable(QStringLiteral(FAKE_TOOL_PATH), rootPath + QStringLiteral("/sox-14.3.2/sox.exe"));
    // Comes last because writeFile opens files but creates no folders.
    setConfig(config);
}

QString FakeToolFolder::drcFolder() const
{
    return rootPath + QStringLiteral("/drc-3.2.0/sample");
}

QString FakeToolFolder::outputFolder() const
{
    return rootPath + QStringLiteral("/ConvolverFilters");
}

void FakeToolFolder::useIn(Options &options) const
{
    options.setRoomCorrectionRoot(rootPath);
}

// Replaces the whole settings text of both tools, so lines from an earlier call are gone unless
// passed again. The log line is put back each time, as calls() depends on it.
void FakeToolFolder::setConfig(const QStringList &config) const
{
    const QByteArray text = (QStringList{QStringLiteral("log=") + logPath} + config).join('\n').toUtf8() + '\n';
    writeFile(drcFolder() + QStringLiteral("/fake-tool.cfg"), text);
    writeFile(rootPath + QStringLiteral("/sox-14.3.2/fake-tool.cfg"), text);
}

void FakeToolFolder::recordImpulses(const QString &rate) const
{
    writeFile(drcFolder() + QStringLiteral("/LeftSpeakerImpulseResponse") + rate + QStringLiteral(".pcm"));
    writeFile(drcFolder() + QStringLiteral("/RightSpeakerImpulseResponse") + rate + QStringLiteral(".pcm"));
}

void FakeToolFolder::writeFile(const QString &path, const QByteArray &bytes) const
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QStringList FakeToolFolder::partialFiles() const
{
    QStringList found;
    for (const QString &folder : {drcFolder(), outputFolder()})
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            // LeftSpeakerImpulseResponse44100.pcm is a recording the run reads, so the "Impulse"
            // check keeps it from counting as a leftover channel result.
            const bool channel = name.contains(QStringLiteral("Speaker")) && !name.contains(QStringLiteral("Impulse"));
            // A test convolution is kept beside its filter, so it is partial only where DRC wrote it.
            const bool testConvolution = name.startsWith(QStringLiteral("rtc")) && folder == drcFolder();
            if (channel || testConvolution || name.endsWith(QStringLiteral(".partial")))
                found << name;
        }
    return found;
}

// No log yet means no tool has been called, so a file that cannot be opened gives an empty list.
std::vector<FakeToolFolder::Call> FakeToolFolder::calls() const
{
    std::vector<Call> result;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // The line break after the last call yields an empty piece, which is skipped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A line holds tool, working directory and arguments, parted by tabs. Taking the first two
        // off leaves just the arguments, so the order of these steps matters.
        QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        Call call;
        call.tool = fields.takeFirst();
        call.workingDirectory = fields.takeFirst();
        call.arguments = fields;
        result.push_back(call);
    }
    return result;
}

// The last argument is read with value(), which gives an empty text for a call without arguments,
// where indexing would be out of range. DRC's last argument is kept whole, SoX's is cut to its
// file name.
QStringList FakeToolFolder::callSummary() const
{
    QStringList summary;
    for (const Call &call : calls()) {
        if (call.tool == QStringLiteral("drc.exe"))
            summary << QStringLiteral("drc ") + call.option(QStringLiteral("BCInFile")) + QLatin1Char(' ') +
                           call.arguments.value(call.arguments.size() - 1);
        else
            summary << call.tool + QLatin1Char(' ') +
                           QFileInfo(call.arguments.value(call.arguments.size() - 1)).fileName();
    }
    return summary;
}

// An empty result has two meanings: missing tools only fill `why`, while a failing script also
// records a test failure, so a caller that then skips cannot hide it.
QString makeDemoToolFolder(QString *why)
{
    // Only a machine without the tools may skip; a script that fails or hangs
    // where they are installed is a fault of the folder Quillet's users get.
    if (QStandardPaths::findExecutable(QStringLiteral("drc")).isEmpty() ||
        !QFileInfo::exists(QStringLiteral("/usr/share/drc/config")) ||
        QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) {
        *why = QStringLiteral("DRC or SoX is not installed");
        return {};
    }
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("tools"));
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(QUILLET_SOURCE_DIR "/scripts/make-tool-folder.sh"),
                 {QStringLiteral("--demo"), QStringLiteral("--build-dir"), QStringLiteral(QUILLET_BINARY_DIR), folder});
    const bool started = script.waitForStarted(30000);
    const bool ended = started && script.waitForFinished(120000);
    // The script is stopped and waited for before its output is read and the QProcess is
    // destroyed.
    if (started && !ended) {
        script.kill();
        script.waitForFinished(10000);
    }
    // The exit code means something only after a normal exit, hence the status is checked first.
    if (!ended || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        const QString what = !started
                                 ? QStringLiteral("could not be started (") + script.errorString() + QStringLiteral(")")
                             : !ended ? QStringLiteral("did not end within two minutes")
                                      : QStringLiteral("failed");
        *why = QStringLiteral("make-tool-folder.sh ") + what + QStringLiteral(": ") +
               QString::fromLocal8Bit(script.readAll());
        ADD_FAILURE() << why->toStdString();
        return {};
    }
    return folder;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Text and thread id are stored under one lock. Progress and time-left reports bypass this method,
// so they appear neither in events() nor in threads().
void RecordingListener::record(const QString &event)
{
    std::lock_guard lock(mutex);
    log << event;
    threadIds.insert(std::this_thread::get_id());
}

void RecordingListener::setStatus(const QString &text)
{
    record(QStringLiteral("status: ") + text);
}

void RecordingListener::enableDisableGenerateFiltersButton(bool enabled)
{
    record(enabled ? QStringLiteral("button on") : QStringLiteral("button off"));
}

bool RecordingListener::checkSelectedFilterType(FilterType type)
{
    record(QStringLiteral("check ") + FilterTypes::name(type));
    // Read without the lock, since the selection does not change after construction.
    return selected.count(type) > 0;
}

void RecordingListener::setProgress(int finished, int total)
{
    std::lock_guard lock(mutex);
    progressLog << QString::number(finished) + QLatin1Char('/') + QString::number(total);
}

void RecordingListener::setTimeLeft(qint64 milliseconds)
{
    std::lock_guard lock(mutex);
    timeLeftLog.push_back(milliseconds);
}

std::vector<qint64> RecordingListener::timesLeft() const
{
    std::lock_guard lock(mutex);
    return timeLeftLog;
}

QStringList RecordingListener::progress() const
{
    std::lock_guard lock(mutex);
    QStringList copy = progressLog;
    copy.detach();
    return copy;
}

// Polls the whole history, so a status shown before the call counts too. The lock is held only
// while the log is copied, leaving the run free to report between looks.
bool RecordingListener::waitForStatus(const QString &prefix) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const QString &status : statuses())
            if (status.startsWith(prefix))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

QStringList RecordingListener::events() const
{
    // A copy of its own: one that shared the log's storage would be read here
    // while a run's thread appends to the log.
    std::lock_guard lock(mutex);
    QStringList copy = log;
    copy.detach();
    return copy;
}

// events() takes the mutex, which is not recursive, so this must not be called with it held.
QStringList RecordingListener::statuses() const
{
    QStringList result;
    for (const QString &e : events()) {
        // The prefix is 8 characters long, so "status: Cancelled" becomes "Cancelled".
        if (e.startsWith(QStringLiteral("status: ")))
            result << e.mid(8);
    }
    return result;
}

QString RecordingListener::lastStatus() const
{
    const QStringList s = statuses();
    return s.isEmpty() ? QString() : s.last();
}

std::set<std::thread::id> RecordingListener::threads() const
{
    std::lock_guard lock(mutex);
    return threadIds;
}
