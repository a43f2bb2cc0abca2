#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <filesystem>
#include <optional>

// The tool folder's layout. A path into the tool folder is always the folder's
// path text followed directly by one of these literals, which begin with a
// backslash as they do on Windows; fileSystemPath() turns such a text into a
// path this machine's file system takes.
class ToolFolder {
public:
    // The line end of the text files DRC reads (points and calibration
    // files): the system's own, as a user's editor would write them.
#ifdef Q_OS_WIN
    static inline const QString textLineEnd = QStringLiteral("\r\n");
#else
    static inline const QString textLineEnd = QStringLiteral("\n");
#endif
    static inline const QString drcSampleFolder = QStringLiteral("\\drc-3.2.0\\sample");
    static inline const QString convolverFilters = QStringLiteral("\\ConvolverFilters");
    static inline const QString convolverFiltersSlash = QStringLiteral("\\ConvolverFilters\\");
    static inline const QString soxProgram = QStringLiteral("\\sox-14.3.2\\sox.exe");
    static inline const QString recorderFolder = QStringLiteral("\\Rec_imp.win32");
    static inline const QString pointsFile = QStringLiteral("\\drc-3.2.0\\sample\\QuilletCustomizedPoints.txt");
    // DRC as the filter scripts call it from the sample folder.
    static inline const QString drcProgram = QStringLiteral("drc.exe");
    // A custom filter's name part: "CUSTOM_" and its number.
    static inline const QString customPrefix = QStringLiteral("CUSTOM_");
    // Beside a file being written; only a checked file loses it.
    static inline const QString partialSuffix = QStringLiteral(".partial");

    enum class Speaker { left, right };
    static constexpr Speaker speakers[] = {Speaker::left, Speaker::right};

    // "Left" or "Right", as the tool folder's file names begin.
    static QString speakerName(Speaker speaker);
    // "LeftSpeakerImpulseResponse44100.pcm": a recording, in the sample folder.
    static QString impulseFileName(Speaker speaker, const QString &rate);
    // "LeftSpeakerVerified44100SOFT.pcm": a recording made through one
    // channel of the filter SOFT, in the sample folder beside the recordings
    // and never under one of their names.
    static QString verifiedFileName(Speaker speaker, const QString &rate, const QString &filterName);
    // The recording a sweep run writes: the impulse file with no filter
    // name, the verified one with it.
    static QString recordingFileName(Speaker speaker, const QString &rate, const QString &filterName);
    // Microphone positions are numbered from 1 (the design spot) to this.
    static constexpr int maxPositions = 9;
    // "LeftSpeakerImpulseResponse44100_P3.pcm": position 3's recording, in
    // the sample folder beside the combined one.
    static QString positionFileName(Speaker speaker, const QString &rate, int position);
    // "LeftSpeaker44100SOFT.pcm": one channel of a filter as DRC writes it.
    static QString channelResultName(Speaker speaker, const QString &rate, const QString &filterName);
    // "Stereo44100SOFT.wav": a finished filter, in ConvolverFilters.
    static QString stereoFilterName(const QString &rate, const QString &filterName);
    // "CUSTOM_3"
    static QString customFilterName(int number);
    // "Stereo44100CUSTOM_3.txt": what made a filter, beside it in ConvolverFilters.
    static QString filterRecordName(const QString &rate, const QString &filterName);
    // "QuilletMicCalibration44100.txt": the chosen calibration file in DRC's
    // form for one rate, in the sample folder.
    static QString calibrationFileName(const QString &rate);

    // Tool path texts below the tool folder `root`.
    static QString impulseFile(const QString &root, Speaker speaker, const QString &rate);
    static QString recordingFile(const QString &root, Speaker speaker, const QString &rate, const QString &filterName);
    static QString stereoFilterFile(const QString &root, const QString &rate, const QString &filterName);
    static QString positionFile(const QString &root, Speaker speaker, const QString &rate, int position);

    // One position's recordings of a rate as the sample folder holds them.
    struct PositionFiles {
        int position = 0;
        // The tool path text of each speaker's file, empty where it is missing.
        QString left;
        QString right;
        // When each file was last written; invalid where it is missing.
        QDateTime leftRecorded;
        QDateTime rightRecorded;
        bool complete() const { return !left.isEmpty() && !right.isEmpty(); }
    };
    // Every position 1 … maxPositions with at least one file of `rate`, in
    // order of position.
    static QList<PositionFiles> positionFiles(const QString &root, const QString &rate);

    // Whether both recordings of `rate` lie in the sample folder as files (a
    // folder of that name is no recording).
    static bool hasBothImpulseFiles(const QString &root, const QString &rate);

    // Words for a folder that is there but cannot be read, naming its path
    // ("the folder /t/drc-3.2.0/sample cannot be read: its links lead in a
    // circle"); none for a readable folder or one that is simply missing.
    static std::optional<QString> unreadableFolder(const QString &fileSystemPath);

    // The one conversion from a tool path text to a file-system path: the
    // text itself on Windows. Elsewhere a backslash is a separator unless the
    // name it stands in exists as written: a chosen folder "trail\" or a
    // calibration file "a\.txt" is found as it is, never swapped for a
    // same-named sibling. A relative text is looked up from `baseFolder`
    // (the working directory when empty) and stays relative.
    static QString fileSystemPath(const QString &toolPathText, const QString &baseFolder = QString());
    // A tool path text as the window shows it: the file-system path in the
    // system's own separators, so a message never mixes "/" and "\\".
    static QString shownPath(const QString &toolPathText);
    // A file-system path as std::filesystem takes it: the UTF-16 name as it
    // is on Windows, elsewhere the bytes Qt itself would use for the name.
    static std::filesystem::path nativePath(const QString &fileSystemPath);
};
