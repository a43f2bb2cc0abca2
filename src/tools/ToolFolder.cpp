/*
 * Builds the names and paths of the recordings, filters and notes kept under a tool folder, and
 * finds out which of them exist. Names are composed from speaker, rate and filter name, then
 * joined to the root as tool path text with backslashes. That text must pass through
 * fileSystemPath() before a file is touched, since outside Windows a backslash may be a separator
 * or part of a name. Nothing is cached, so each query shows the disk as it is at that moment.
 */
#include "ToolFolder.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ToolFolder::speakerName(Speaker speaker)
{
    return speaker == Speaker::left ? QStringLiteral("Left") : QStringLiteral("Right");
}

QString ToolFolder::impulseFileName(Speaker speaker, const QString &rate)
{
    return speakerName(speaker) + QStringLiteral("SpeakerImpulseResponse") + rate + QStringLiteral(".pcm");
}

QString ToolFolder::verifiedFileName(Speaker speaker, const QString &rate, const QString &filterName)
{
    return speakerName(speaker) + QStringLiteral("SpeakerVerified") + rate + filterName + QStringLiteral(".pcm");
}

// An empty filter name stands for the plain impulse recording; with a name, the file is the one
// verifying that filter.
QString ToolFolder::recordingFileName(Speaker speaker, const QString &rate, const QString &filterName)
{
    return filterName.isEmpty() ? impulseFileName(speaker, rate) : verifiedFileName(speaker, rate, filterName);
}

QString ToolFolder::positionFileName(Speaker speaker, const QString &rate, int position)
{
    // Chopping four characters removes ".pcm", so left, rate "48" and position 2 give
    // "LeftSpeakerImpulseResponse48_P2.pcm".
    return impulseFileName(speaker, rate).chopped(4) + QStringLiteral("_P") + QString::number(position) +
           QStringLiteral(".pcm");
}

QString ToolFolder::channelResultName(Speaker speaker, const QString &rate, const QString &filterName)
{
    return speakerName(speaker) + QStringLiteral("Speaker") + rate + filterName + QStringLiteral(".pcm");
}

QString ToolFolder::stereoFilterName(const QString &rate, const QString &filterName)
{
    return QStringLiteral("Stereo") + rate + filterName + QStringLiteral(".wav");
}

QString ToolFolder::customFilterName(int number)
{
    return customPrefix + QString::number(number);
}

QString ToolFolder::filterRecordName(const QString &rate, const QString &filterName)
{
    // Shares its base with the filter it belongs to: "Stereo48Soft.wav" is paired with
    // "Stereo48Soft.txt". The extension there must stay four characters long for this to hold.
    return stereoFilterName(rate, filterName).chopped(4) + QStringLiteral(".txt");
}

QString ToolFolder::calibrationFileName(const QString &rate)
{
    return QStringLiteral("QuilletMicCalibration") + rate + QStringLiteral(".txt");
}

QString ToolFolder::impulseFile(const QString &root, Speaker speaker, const QString &rate)
{
    return root + drcSampleFolder + QLatin1Char('\\') + impulseFileName(speaker, rate);
}

QString ToolFolder::recordingFile(const QString &root, Speaker speaker, const QString &rate, const QString &filterName)
{
    return root + drcSampleFolder + QLatin1Char('\\') + recordingFileName(speaker, rate, filterName);
}

QString ToolFolder::stereoFilterFile(const QString &root, const QString &rate, const QString &filterName)
{
    return root + convolverFiltersSlash + stereoFilterName(rate, filterName);
}

QString ToolFolder::positionFile(const QString &root, Speaker speaker, const QString &rate, int position)
{
    return root + drcSampleFolder + QLatin1Char('\\') + positionFileName(speaker, rate, position);
}

// Lists positions in ascending order. A gap does not end the search, and a position with one side
// recorded is kept with the other path empty. The paths returned are still tool path text, not
// file system paths.
QList<ToolFolder::PositionFiles> ToolFolder::positionFiles(const QString &root, const QString &rate)
{
    QList<PositionFiles> found;
    for (int position = 1; position <= maxPositions; ++position) {
        PositionFiles files;
        files.position = position;
        for (Speaker speaker : speakers) {
            const QString path = positionFile(root, speaker, rate, position);
            const QFileInfo info(fileSystemPath(path));
            // A folder that happens to bear the name does not count as a recording.
            if (!info.isFile())
                continue;
            (speaker == Speaker::left ? files.left : files.right) = path;
            (speaker == Speaker::left ? files.leftRecorded : files.rightRecorded) = info.lastModified();
        }
        if (!files.left.isEmpty() || !files.right.isEmpty())
            found.append(files);
    }
    return found;
}

bool ToolFolder::hasBothImpulseFiles(const QString &root, const QString &rate)
{
    for (Speaker speaker : speakers) {
        if (!QFileInfo(fileSystemPath(impulseFile(root, speaker, rate))).isFile())
            return false;
    }
    return true;
}

// Returns a sentence saying why the folder cannot be read, or none. None also covers a folder that
// does not exist, so a caller that needs it to be there must check that separately.
std::optional<QString> ToolFolder::unreadableFolder(const QString &fileSystemPath)
{
    const QFileInfo info(fileSystemPath);
    const QString folder = QStringLiteral("the folder ") + QDir::toNativeSeparators(info.absoluteFilePath());
    QString cause;
#ifdef Q_OS_UNIX
    struct stat status {};
    const QByteArray name = QFile::encodeName(fileSystemPath);
    if (::stat(name.constData(), &status) != 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        // stat() follows links, so ENOENT means either nothing there or a link whose target is
        // missing; only the first is no complaint.
        if (error == ENOENT && !info.isSymLink())
            return std::nullopt;
        cause = error == ELOOP    ? QStringLiteral("its links lead in a circle")
                : error == ENOENT ? QStringLiteral("it is a link that leads nowhere")
                                  : QString::fromLocal8Bit(std::strerror(error));
    } else if (!S_ISDIR(status.st_mode)) {
        cause = QStringLiteral("it is not a folder");
    } else if (DIR *opened = ::opendir(name.constData())) {
        ::closedir(opened);
        // Opening the folder is the actual test of read permission, which the mode bits alone
        // would not settle.
        return std::nullopt;
    } else {
        cause = QString::fromLocal8Bit(std::strerror(errno));
    }
#else
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (!info.exists())
        cause = QStringLiteral("it is a link that leads nowhere");
    else if (!info.isDir())
        cause = QStringLiteral("it is not a folder");
    else if (!QDir(fileSystemPath).isReadable())
        cause = QStringLiteral("permission denied");
    else
        return std::nullopt;
#endif
    return folder + QStringLiteral(" cannot be read: ") + cause;
}

// Outside Windows, turns backslashes into slashes except where they belong to an existing name.
// For "/t\x\y.pcm" it tries "t\x\y.pcm" and then "t\x" under "/"; if neither exists, "t" is taken
// as a folder and the search goes on behind it, ending in "/t/x/y.pcm". `baseFolder` serves only
// to look up relative text; the result stays relative.
QString ToolFolder::fileSystemPath(const QString &toolPathText, [[maybe_unused]] const QString &baseFolder)
{
#ifdef Q_OS_WIN
    return toolPathText;
#else
    const QChar backslash = QLatin1Char('\\'), slash = QLatin1Char('/');
    if (!toolPathText.contains(backslash))
        return toolPathText;
    const bool absolute = toolPathText.startsWith(slash);
    const QString base = baseFolder.isEmpty() ? QDir::currentPath() : baseFolder;
    // A link counts even when its target is missing, since the name itself is there.
    const auto existsAsWritten = [&](const QString &path) {
        const QFileInfo info(absolute ? path : base + slash + path);
        return info.exists() || info.isSymLink();
    };

    QString path;
    qsizetype at = 0;
    while (at < toolPathText.size()) {
        const qsizetype slashAt = toolPathText.indexOf(slash, at);
        const qsizetype segmentEnd = slashAt < 0 ? toolPathText.size() : slashAt;
        // The longest name from here that holds a backslash and exists wins;
        // a missing one leaves every backslash a separator, as on Windows.
        qsizetype nameEnd = -1;
        // Candidates shrink from the whole segment back to each earlier backslash. A candidate
        // without one needs no lookup, as it reads the same either way.
        for (qsizetype end = segmentEnd; end > at; end = toolPathText.lastIndexOf(backslash, end - 1)) {
            const QString name = toolPathText.mid(at, end - at);
            if (!name.contains(backslash))
                break;
            if (existsAsWritten(path + name)) {
                nameEnd = end;
                break;
            }
        }
        if (nameEnd < 0) {
            const qsizetype firstBackslash = toolPathText.indexOf(backslash, at);
            nameEnd = firstBackslash >= 0 && firstBackslash < segmentEnd ? firstBackslash : segmentEnd;
        }
        path += toolPathText.mid(at, nameEnd - at);
        // The last name gets no slash unless the text ended in a separator, so "a\" becomes "a/".
        if (nameEnd < toolPathText.size())
            path += slash; // the separator that ends this name, either kind
        at = nameEnd + 1;
    }
    return path;
#endif
}

QString ToolFolder::shownPath(const QString &toolPathText)
{
    return QDir::toNativeSeparators(fileSystemPath(toolPathText));
}

// Expects the result of fileSystemPath(), not tool path text. Outside Windows the bytes come from
// QFile::encodeName(), so the standard library and Qt address the same file; on Windows the wide
// form avoids a narrow code page.
std::filesystem::path ToolFolder::nativePath(const QString &fileSystemPath)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(fileSystemPath.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(fileSystemPath).toStdString());
#endif
}
