/*
 * Carries work from worker threads to the GUI thread: post() runs a change at once or queues it,
 * and close(), also called by the destructor, sets the flag that queued calls read under the same
 * mutex before they run.
 */
#include "tools/WorkerBridge.h"

WorkerBridge::WorkerBridge(QObject &guiSide) : guiSide(guiSide), state(std::make_shared<State>()) {}

WorkerBridge::~WorkerBridge()
{
    close();
}

void WorkerBridge::post(std::function<void()> change)
{
    if (isClosed())
        return;
    if (onGuiThread()) {
        change();
        return;
    }
    const std::shared_ptr<State> shared = state;
    QMetaObject::invokeMethod(
        &guiSide,
        [shared, change = std::move(change)] {
            // Closed while the call waited in the queue: the tab is on its way out.
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed)
                    return;
            }
            change();
        },
        Qt::QueuedConnection);
}

void WorkerBridge::close()
{
    {
        std::lock_guard lock(state->mutex);
        state->closed = true;
    }
    // Wakes workers blocked in ask(), whose wait also ends on the closed flag.
    state->changed.notify_all();
}

bool WorkerBridge::isClosed() const
{
    std::lock_guard lock(state->mutex);
    return state->closed;
}
