/*
 * Protects the recordings of both speakers while new ones are made, by renaming the old files to
 * ".previous" names beside them. keepAside comes first; afterwards restore brings a speaker's old
 * file back, or discard drops it. The flags that say which speaker had an old file live in this
 * object, so restore must be called on the one that ran keepAside. putBackInterrupted needs no
 * such state and recovers from the file names alone.
 */
#include "PreviousRecordings.h"

#include "settings/SamplingRate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

PreviousRecordings::PreviousRecordings(QString toolFolder, QString rate, QString filterName)
    : toolFolder(std::move(toolFolder)), rate(std::move(rate)), filterName(std::move(filterName))
{
}

QString PreviousRecordings::recordingPath(ToolFolder::Speaker speaker) const
{
    return ToolFolder::fileSystemPath(ToolFolder::recordingFile(toolFolder, speaker, rate, filterName));
}

QString PreviousRecordings::asidePath(ToolFolder::Speaker speaker) const
{
    return recordingPath(speaker) + QStringLiteral(".previous");
}

QStringList PreviousRecordings::putBackInterrupted(const QString &toolFolder)
{
    QStringList rates;
    for (const SamplingRate rate : SamplingRates::all) {
        const PreviousRecordings recordings(toolFolder, SamplingRates::text(rate));
        bool putBack = false;
        for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
            const QString original = recordings.recordingPath(speaker);
            const QFileInfo aside(recordings.asidePath(speaker));
            // exists() follows links and is false for a dangling one, so the link is tested
            // separately: its name is taken even though its target is gone.
            if (aside.isFile() && !QFileInfo(original).exists() && !QFileInfo(original).isSymLink() &&
                QFile::rename(aside.filePath(), original))
                putBack = true;
        }
        if (putBack)
            rates << SamplingRates::text(rate);
    }
    // Verified recordings are put back too, but they do not add to the returned rates.
    putBackVerified(toolFolder);
    return rates;
}

void PreviousRecordings::putBackVerified(const QString &toolFolder)
{
    // Their filters' names are not known here; the ".previous" names tell.
    const QDir sample(ToolFolder::fileSystemPath(toolFolder + ToolFolder::drcSampleFolder));
    const QString aside = QStringLiteral(".previous");
    for (const QString &name : sample.entryList({QStringLiteral("*SpeakerVerified*.pcm") + aside}, QDir::Files)) {
        // Cutting the suffix gives the original name: "x.pcm.previous" goes back to "x.pcm".
        const QString original = sample.filePath(name.chopped(aside.size()));
        if (!QFileInfo(original).exists() && !QFileInfo(original).isSymLink())
            QFile::rename(sample.filePath(name), original);
    }
}

bool PreviousRecordings::hadPrevious(ToolFolder::Speaker speaker) const
{
    return speaker == ToolFolder::Speaker::left ? previousLeft : previousRight;
}

bool PreviousRecordings::keepAside(QString &problem)
{
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
        const QString original = recordingPath(speaker);
        const QString aside = asidePath(speaker);
        // A file already aside is left over from an earlier run. With no original it is the
        // remaining copy, so it goes back and is set aside afresh below; otherwise the original
        // wins and the leftover is removed, since QFile::rename does not overwrite.
        if (QFileInfo(aside).isFile()) {
            if (!QFileInfo::exists(original))
                QFile::rename(aside, original);
            else
                QFile::remove(aside);
        }
        bool &had = speaker == ToolFolder::Speaker::left ? previousLeft : previousRight;
        had = QFileInfo(original).isFile();
        if (had && !QFile::rename(original, aside)) {
            problem =
                QStringLiteral("%1 could not be kept aside in %2")
                    .arg(ToolFolder::recordingFileName(speaker, rate, filterName), QFileInfo(original).absolutePath());
            had = false;
            // The left speaker is handled first, so when the right one fails the left file has
            // already moved and is brought back: either both are set aside or the call undoes its
            // own move.
            if (speaker == ToolFolder::Speaker::right && previousLeft)
                QFile::rename(asidePath(ToolFolder::Speaker::left), recordingPath(ToolFolder::Speaker::left));
            previousLeft = previousRight = false;
            return false;
        }
    }
    return true;
}

// The new recording has to go first, because the rename would fail on an existing file. A speaker
// without an old recording just loses the new one, which counts as success. If the removal fails,
// the old file stays aside.
bool PreviousRecordings::restore(ToolFolder::Speaker speaker)
{
    const QString original = recordingPath(speaker);
    if (QFileInfo(original).isFile() && !QFile::remove(original))
        return false;
    if (!hadPrevious(speaker))
        return true;
    return QFile::rename(asidePath(speaker), original);
}

void PreviousRecordings::discard(ToolFolder::Speaker speaker)
{
    QFile::remove(asidePath(speaker));
}

// After a successful keepAside the path is empty, so a file found there was written since.
bool PreviousRecordings::replaced(ToolFolder::Speaker speaker) const
{
    return QFileInfo(recordingPath(speaker)).isFile();
}
