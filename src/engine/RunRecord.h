#pragma once

#include <QString>
#include <optional>

// The record a filter run leaves beside each filter it made
// ("Stereo44100SOFT.txt" beside "Stereo44100SOFT.wav"): what the filter was
// made from, so that it can be judged against its own target later and made
// again. The target points section comes last and runs to the end.
class RunRecord {
public:
    static inline const QString targetHeading = QStringLiteral("Target points:");

    struct Sources {
        QString root;
        QString rate;
        // The calibration file as the user chose it, if one was used.
        std::optional<QString> calibrationFile;
        // The template the sliders came from; none for a standard type or
        // for sliders moved since.
        std::optional<QString> templateName;
    };

    // The record of `filterName` ("Stereo44100SOFT.txt", as
    // ToolFolder::filterRecordName names it) as a tool path text below `root`.
    static QString fileIn(const QString &root, const QString &rate, const QString &filterName);

    // The lines every record shares after its first: the calibration file,
    // the template if any, and the two recordings with the times they were made.
    static QString sourcesText(const Sources &sources);
    // A standard type's whole record.
    static QString standardText(const Sources &sources, const QString &typeName, const QString &pointsText);
    // The target section of a record: "Target points:" and the points file's
    // lines, each ending in "\n".
    static QString targetText(const QString &pointsText);

    // The points file lines a record names as its target, or none when the
    // text holds no target section.
    static std::optional<QString> targetOf(const QString &recordText);
    // The same from the record file at a file-system path; none when there
    // is no such file or it cannot be read.
    static std::optional<QString> targetOfFile(const QString &path);

    // "−7.5 dB": decibels to one place, with a true minus sign, as the window
    // and the records show them.
    static QString decibelsText(double db);
    // The filter's headroom lines: its largest gain over frequency, its peak
    // sample and the preamp every convolver set-up applies.
    static QString headroomText(double largestGainDb, double peakSample, double preampDb);
    // `recordText` with its headroom lines replaced by, or else given, these
    // ones, ahead of the target section that runs to the end.
    static QString withHeadroom(const QString &recordText, const QString &headroom);
    // The same on the record file at tool path text `record`, through the
    // checked write; a missing record is begun with them. The cause on failure.
    static std::optional<QString> addHeadroom(const QString &record, double largestGainDb, double peakSample,
                                              double preampDb);
};
