#pragma once

#include "settings/InterfaceDriverType.h"

#include <QString>
#include <QStringList>
#include <optional>

// The batch script that records both loudspeakers, one after the other, and
// moves each impulse file into the DRC sample folder.
class SweepScript {
public:
    static inline const QString scriptFileName = QStringLiteral("drcWrapperRecordSweep.bat");
    static inline const QString outputFileName = QStringLiteral("recordSweepOutput.txt");

    struct Choice {
        QString toolFolder;
        std::optional<InterfaceDriverType> driverType;
        QString rate;
        // 0-based channel indexes, as the recorder counts channels.
        int leftChannel = 0;
        int rightChannel = 1;
        int inputChannel = 0;
        int playbackDevice = -1;
        int recordingDevice = -1;
        // Both runs time themselves by a chirp on the left channel, so the
        // two recordings keep the speakers' true relative delay.
        bool leftTimingReference = false;
        // A filter's name ("SOFT") to measure through: each speaker's sweep
        // is played through its own channel of that filter at the rate (left
        // 1, right 2) and recorded into its verified file. Empty for a plain
        // measurement.
        QString throughFilter{};
    };

    // A warning for a choice that records without fault but not what the
    // user means: both speakers on one output channel measure one speaker
    // twice. Empty for a choice without such a slip.
    static QString choiceWarning(const Choice &choice);

    // "LeftSpeakerImpulseResponse" or "RightSpeakerImpulseResponse", the rate
    // and ".pcm": the names the filter runs look for.
    static QString leftImpulseFile(const QString &rate);
    static QString rightImpulseFile(const QString &rate);

    // The five lines: into the recorder folder, record left, move it, record
    // right, move it. Both folders are quoted; none, after a diagnostic, when
    // the tool folder holds a character a script line cannot carry.
    static std::optional<QStringList> lines(const Choice &choice);
};
