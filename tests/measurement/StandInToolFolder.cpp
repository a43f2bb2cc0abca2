#include "StandInToolFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

StandInToolFolder::StandInToolFolder(const QString &name)
    : dir(QDir(QDir::tempPath()).filePath(name + QStringLiteral("-XXXXXX")))
{
    // Non-fatal checks are used because GoogleTest's fatal ones return from the function, which a
    // constructor doesn't allow.
    EXPECT_TRUE(dir.isValid());
    EXPECT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Rec_imp.win32")));
    EXPECT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("drc-3.2.0/sample")));
    for (const char *build : {"rec_impDS.exe", "rec_impAsio.exe"}) {
        const QString target = QDir(recorderFolder()).filePath(QString::fromLatin1(build));
        EXPECT_TRUE(QFile::copy(QStringLiteral(MEASUREMENT_STAND_IN_RECORDER), target));
        // The copy has to be executable by its owner, or the tests could not start it.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

QString StandInToolFolder::recorderFolder() const
{
    return QDir(dir.path()).filePath(QStringLiteral("Rec_imp.win32"));
}

QString StandInToolFolder::sampleFolder() const
{
    return QDir(dir.path()).filePath(QStringLiteral("drc-3.2.0/sample"));
}

void StandInToolFolder::setReport(const QByteArray &report)
{
    QFile file(QDir(recorderFolder()).filePath(QStringLiteral("report.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(report);
}

void StandInToolFolder::setConsole(const QString &impulseFile, const QByteArray &console)
{
    QFile file(QDir(recorderFolder()).filePath(QStringLiteral("console-") + impulseFile + QStringLiteral(".txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(console);
}

QStringList StandInToolFolder::calls() const
{
    QFile file(QDir(recorderFolder()).filePath(QStringLiteral("calls.txt")));
    // The log first appears when a recorder runs, so no file means no calls.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void StandInToolFolder::cue(const QString &name)
{
    QFile file(QDir(recorderFolder()).filePath(name));
    // Opening for writing creates the empty file, and its existence is all the waiting recorder
    // polls for.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}
