#pragma once

#include "tools/ToolFolder.h"

#include <QString>
#include <QStringList>

// Keeps the recordings of one rate aside while a new pair is recorded, so
// that a new file that fails its checks can give way to the one it replaced.
// They are renamed, not copied: that needs no disk space, and whatever lies
// under the recording's name afterwards is new. They wait beside the
// originals in the sample folder, under the same name with ".previous" added,
// which no filter run looks for.
class PreviousRecordings {
public:
    // filterName: the recordings made through that filter (the verified
    // files); empty for the measurement itself.
    PreviousRecordings(QString toolFolder, QString rate, QString filterName = QString());

    // Moves each speaker's recording aside; one left aside by a run that never
    // ended (the program was killed) is put back first. False, with the
    // reason in `problem` and everything back in place, when the sample folder
    // refused; then no new recording may start, since it could not be undone.
    bool keepAside(QString &problem);

    // Puts the previous recording of `speaker` back in place of the new one;
    // without a previous one the new file goes, so a failed measurement is
    // never left for a filter run. False when the sample folder refused.
    bool restore(ToolFolder::Speaker speaker);
    // The new recording stays; its predecessor's copy goes.
    void discard(ToolFolder::Speaker speaker);

    // A recording that never ended (Quillet was killed during it) leaves its
    // predecessors aside; each one whose own name is free again is put back.
    // The rates put back, in their usual order.
    // Recordings through a filter are put back too, though no rate is named for them.
    static QStringList putBackInterrupted(const QString &toolFolder);

    bool hadPrevious(ToolFolder::Speaker speaker) const;
    // Whether a new recording lies in place.
    bool replaced(ToolFolder::Speaker speaker) const;
    QString recordingPath(ToolFolder::Speaker speaker) const;
    QString asidePath(ToolFolder::Speaker speaker) const;

private:
    static void putBackVerified(const QString &toolFolder);

    QString toolFolder;
    QString rate;
    QString filterName;
    bool previousLeft = false;
    bool previousRight = false;
};
