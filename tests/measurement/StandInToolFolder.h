#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A tool folder whose "Rec_imp.win32" holds the test suite's stand-in
// recorder under both build names, with an empty DRC sample folder.
class StandInToolFolder {
public:
    // `name` is the start of the folder's name, below the temporary folder.
    explicit StandInToolFolder(const QString &name = QStringLiteral("quillet-tools"));

    QString path() const { return dir.path(); }
    QString recorderFolder() const;
    QString sampleFolder() const;

    // What the stand-in prints in list mode.
    void setReport(const QByteArray &report);
    // What the stand-in prints when it records `impulseFile`.
    void setConsole(const QString &impulseFile, const QByteArray &console);
    // Lets a stand-in waiting at "@await `name`" go on.
    void cue(const QString &name);
    // One line per call of the stand-in, oldest first: the build's file name
    // and the arguments.
    QStringList calls() const;

private:
    QTemporaryDir dir;
};
