/*
 * Alternates testing the condition with short bursts of event processing; a condition already true
 * succeeds whatever the timeout.
 */
#include "EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
