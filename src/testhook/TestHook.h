#pragma once

#include <QString>

class Quillet;

// Drives a running Quillet window from a file of commands, for the
// whole-program check of a Windows build where no accessibility layer and no
// window manager let an outside program press its buttons. Built only into
// the check's own copy of the program (CMake option QUILLET_TEST_HOOK),
// never into the quillet.exe that is shipped.
//
// One command a line; each answers one line in the log, "ok COMMAND: what the
// window says" or "failed COMMAND: why", and the program quits after the last:
//   standard RATE TYPE...          the Standard tab makes those types (erb, minimal, ...)
//   custom RATE                    the Custom tab makes one filter from its sliders as they stand
//   record RATE PLAYBACK RECORDING the Record tab lists the devices and records both speakers
//   results RATE                   the Results tab computes and draws that rate
//   tab NUMBER                     shows a tab
//   shot FILE                      saves a picture of the window as Qt draws it
//   wait SECONDS                   lets the window be (for a picture taken from outside)
namespace TestHook {

// Runs COMMANDS against `window` once the event loop has started.
void start(Quillet &window, const QString &commands, const QString &log);

} // namespace TestHook
