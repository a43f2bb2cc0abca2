#pragma once

#include "SoundInterface.h"
#include "ToolJob.h"

#include <QString>

class Options;

// Runs the recorder's list mode off the GUI thread and says, in the window's
// words, why it found nothing when it did.
class DeviceDiscovery : public ToolJob {
    Q_OBJECT

public:
    struct Result {
        SoundInterfaces playback;
        SoundInterfaces recording;
        // Empty when the devices were listed.
        QString problem;
    };

    using ToolJob::ToolJob;

    // Reads the settings now, on the caller's thread; finished() follows.
    void start(const Options &options);

    // Why the report `lines` (none: no report at all) of `program`, run from
    // `recorderFolder`, lists no usable devices; empty when it does.
    static QString problemOf(const std::optional<QStringList> &lines, const QString &program,
                             const QString &recorderFolder, const Result &found);

signals:
    void finished(const DeviceDiscovery::Result &result);
};
