#pragma once

#include <QtGlobal>

// The children that filter runs and recordings are waiting for right now, so
// that closing the main window can stop them instead of leaving a DRC run
// writing into the tool folder after Quillet has gone.
class RunningTools {
public:
    // False once terminateAll() has run: the caller must stop that child itself.
    static bool add(qint64 processId);
    static void remove(qint64 processId);
    // Stops every registered child at once and refuses later ones; called on
    // the way out of the program.
    static void terminateAll();
};
