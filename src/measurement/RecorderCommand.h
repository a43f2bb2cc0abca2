#pragma once

#include "SweepScript.h"
#include "tools/ToolFolder.h"

#include <QString>
#include <QStringList>

// Every command Quillet gives the sweep recorder, built in one place: the
// arguments of one speaker's sweep, of one speaker's level check and of the
// device list, and the line a script or the interpreter carries them on. The
// arguments are numbers, options and fixed file names, so none needs quoting
// but the filter a sweep is played through, whose path lies in the tool
// folder; the program's own path may too, and its callers quote it.
class RecorderCommand {
public:
    // <impulse file> <rate> 20 21000 45 <output channel>:<playback device>
    // <input channel>:<recording device> [--timing-reference=<left channel>]
    // ["--prefilter=<filter>" --prefilter-channel=<1 left, 2 right>], the
    // filter's option quoted for a script line; the recording is the
    // verified file then. Empty when the filter's path cannot be carried.
    static QStringList sweepArguments(const SweepScript::Choice &choice, ToolFolder::Speaker speaker);
    // -c <rate> <seconds> <output channel>:<playback device> <input channel>:<recording device>
    static QStringList levelCheckArguments(const SweepScript::Choice &choice, ToolFolder::Speaker speaker, int seconds);
    // -l
    static QStringList listArguments();

    // `program` as the line names it (a bare name, or a quoted path), then
    // the arguments, one space between each.
    static QString line(const QString &program, const QStringList &arguments);
};
