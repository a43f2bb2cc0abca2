/*
 * Provides the steps of a DRC run: working out folders and script prefixes, writing the target
 * points, running one channel and collecting failures for the final status. folders() comes first,
 * because its result feeds ensureOutputFolder, scriptLines and runChannel. A channel's success is
 * judged by whether its result file has arrived in the output folder, not by what DRC reports.
 * Paths are kept in the form the scripts use and go through ToolFolder::fileSystemPath before Qt's
 * file classes see them.
 */
#include "DrcRunSteps.h"
#include "tools/Diagnostics.h"

#include "FilterRunListener.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ScriptRunner.h"
#include "tools/ScriptText.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

DrcRunSteps::DrcRunSteps(Options &options, FilterRunListener &listener, const QString &samplingRate)
    : options(options), listener(listener), samplingRate(samplingRate)
{
}

std::optional<DrcRunSteps::Folders> DrcRunSteps::folders() const
{
    Folders f;
    f.root = options.getRoomCorrectionRootPath().value_or(QString());
    f.drcFolder = f.root + ToolFolder::drcSampleFolder;
    f.outputFolder = f.root + ToolFolder::convolverFilters;

    // Quoting is tried for all three paths up front, because an empty result means the path cannot
    // be written into a script and the run has to stop before DRC starts.
    const auto drcFolder = ScriptText::quotedForScript(f.drcFolder);
    const auto pointsFile = ScriptText::quotedForScript(f.root + ToolFolder::pointsFile);
    const auto outputFolder = ScriptText::quotedForScript(f.outputFolder);
    if (!drcFolder || !pointsFile || !outputFolder) {
        Diagnostics::report(QStringLiteral("The tool folder ") + f.root +
                            QStringLiteral(" cannot be used in a script; DRC was not run."));
        return std::nullopt;
    }

    QString calibration;
    if (options.isUseMicCompensationFile() && options.getMicCompensationFile()) {
        const QString path = options.getMicCompensationFilePath().value_or(*options.getMicCompensationFile());
        const auto quoted = ScriptText::quotedForScript(path);
        if (!quoted) {
            Diagnostics::report(QStringLiteral("The calibration file ") + path +
                                QStringLiteral(" cannot be used in a script; DRC was not run."));
            return std::nullopt;
        }
        // The trailing space separates this from the next option; without a calibration file the
        // text stays empty and the line is still well formed.
        calibration = QStringLiteral("--MCFilterType=M --MCPointsFile=") + *quoted + QLatin1Char(' ');
    }

    // "/d" lets the change of folder cross drives, which a plain "cd" does not.
    f.cdLine = QStringLiteral("cd /d ") + *drcFolder;
    f.drcLinePrefix =
        QStringLiteral("drc.exe ") + calibration + QStringLiteral("--PSPointsFile=") + *pointsFile + QLatin1Char(' ');
    f.quotedOutputFolder = *outputFolder;
    return f;
}

void DrcRunSteps::showStatus(const QString &text)
{
    listener.setStatus(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void DrcRunSteps::writePointsFile() const
{
    Targets(options).writeTargetPointsFile(samplingRate.toInt());
}

bool DrcRunSteps::ensureOutputFolder(const Folders &folders) const
{
    const QString path = ToolFolder::fileSystemPath(folders.outputFolder);
    if (QFileInfo(path).isDir())
        return true;
    // mkpath creates missing parent folders as well.
    if (QDir().mkpath(path))
        return true;
    Diagnostics::report(QStringLiteral("Could not create the output folder ") + path);
    return false;
}

QStringList DrcRunSteps::scriptLines(const Folders &folders, const QString &drcArguments, const QString &resultName)
{
    // The order matters: DRC's result is moved by a name relative to the folder that the first
    // line enters, and /y lets the move replace an existing file without asking.
    return {folders.cdLine, folders.drcLinePrefix + drcArguments,
            QStringLiteral("move /y ") + resultName + QLatin1Char(' ') + folders.quotedOutputFolder};
}

std::optional<bool> DrcRunSteps::runChannel(const Folders &folders, const QString &scriptName,
                                            const QString &drcArguments, const QString &resultName,
                                            const QString &outputName) const
{
    const QString made = folders.drcFolder + QLatin1Char('\\') + resultName;
    const QString moved = folders.outputFolder + QLatin1Char('\\') + resultName;
    // Both places are cleared first, or a file left by an earlier run could be moved or found
    // below and pass for this run's result.
    removeIfPresent(made);
    removeIfPresent(moved);
    // An empty result stands for a false return from runScript, whereas false means the script ran
    // but no file arrived.
    if (!ScriptRunner::runScript(scriptName, scriptLines(folders, drcArguments, resultName), outputName))
        return std::nullopt;
    return exists(moved);
}

DrcRunSteps::FileStamp DrcRunSteps::stamp(const QString &toolPath)
{
    const QFileInfo info(ToolFolder::fileSystemPath(toolPath));
    FileStamp s;
    s.existed = info.exists();
    if (s.existed) {
        s.modified = info.lastModified();
        s.size = info.size();
    }
    return s;
}

bool DrcRunSteps::writtenSince(const QString &toolPath, const FileStamp &before)
{
    const FileStamp after = stamp(toolPath);
    if (!after.existed)
        return false;
    // A new file counts as written, and so does a changed time or size. Comparing both catches a
    // rewrite that keeps the timestamp but changes the length.
    return !before.existed || after.modified != before.modified || after.size != before.size;
}

bool DrcRunSteps::exists(const QString &toolPath)
{
    return QFileInfo::exists(ToolFolder::fileSystemPath(toolPath));
}

void DrcRunSteps::removeIfPresent(const QString &toolPath)
{
    const QString path = ToolFolder::fileSystemPath(toolPath);
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        Diagnostics::report(QStringLiteral("Could not delete ") + path);
    }
}

void DrcRunSteps::addFailure(const QString &what)
{
    failures << what;
}

QString DrcRunSteps::finishedStatus() const
{
    if (failures.isEmpty())
        return finished;
    // Failures "A" and "B" are appended as "; failed: A, B".
    return finished + QStringLiteral("; failed: ") + failures.join(QStringLiteral(", "));
}
