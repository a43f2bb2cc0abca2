#include "FakeToolFolder.h"

#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void copyExecutable(const QString &from, const QString &to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

QString FakeToolFolder::Call::option(const QString &name) const
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString &a : arguments) {
        if (a.startsWith(prefix))
            return a.mid(prefix.size());
    }
    return {};
}

FakeToolFolder::FakeToolFolder(const QString &folderName, const QStringList &config)
    : rootPath(QDir::current().absoluteFilePath(folderName)),
      logPath(QDir::current().absoluteFilePath(QStringLiteral("fake-tool-calls.log")))
{
    QDir().mkpath(drcFolder());
    QDir().mkpath(rootPath + QStringLiteral("/sox-14.3.2"));
    QDir().mkpath(outputFolder());
    copyExecutable(QStringLiteral(FAKE_TOOL_PATH), drcFolder() + QStringLiteral("/drc.exe"));
    copyExecutable(QStringLiteral(FAKE_TOOL_PATH), rootPath + QStringLiteral("/sox-14.3.2/sox.exe"));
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

std::vector<FakeToolFolder::Call> FakeToolFolder::calls() const
{
    std::vector<Call> result;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        Call call;
        call.tool = fields.takeFirst();
        call.workingDirectory = fields.takeFirst();
        call.arguments = fields;
        result.push_back(call);
    }
    return result;
}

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
    return selected.count(type) > 0;
}

QStringList RecordingListener::events() const
{
    std::lock_guard lock(mutex);
    return log;
}

QStringList RecordingListener::statuses() const
{
    QStringList result;
    for (const QString &e : events()) {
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
