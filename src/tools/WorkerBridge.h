#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// How a worker thread (a filter run, a recording) reaches the GUI side that started it. A change
// is posted and applied on the GUI thread; a question is asked there and the
// worker waits for the answer. When the tab goes away, it closes the bridge
// first: a worker waiting for an answer is released with the fallback, so
// the tab can then wait for the worker's thread without both waiting on
// each other, and later posts are dropped.
class WorkerBridge {
public:
    // `guiSide` lives on the GUI thread and outlives every post it runs.
    explicit WorkerBridge(QObject &guiSide);
    ~WorkerBridge();
    WorkerBridge(const WorkerBridge &) = delete;
    WorkerBridge &operator=(const WorkerBridge &) = delete;

    // From any thread: `change` runs on the GUI thread, at once when called
    // there, otherwise soon after, in the order posted.
    void post(std::function<void()> change);

    // From any thread: the answer `question` gives on the GUI thread at the
    // moment it is asked; `whenClosed` once the bridge is closed.
    template <typename Answer> Answer ask(std::function<Answer()> question, Answer whenClosed)
    {
        if (onGuiThread())
            return question();
        auto answer = std::make_shared<std::optional<Answer>>();
        const std::shared_ptr<State> shared = state;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->closed)
                return whenClosed;
        }
        QMetaObject::invokeMethod(
            &guiSide,
            [shared, answer, question = std::move(question)] {
                // A closed bridge has let its worker go; the question may
                // speak of things that are gone by now.
                {
                    std::lock_guard lock(shared->mutex);
                    if (shared->closed)
                        return;
                }
                Answer given = question();
                {
                    std::lock_guard lock(shared->mutex);
                    *answer = std::move(given);
                }
                shared->changed.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(shared->mutex);
        shared->changed.wait(lock, [&] { return answer->has_value() || shared->closed; });
        return answer->has_value() ? std::move(**answer) : whenClosed;
    }

    // From the GUI thread: releases every waiting worker and drops whatever
    // is still queued or posted from now on.
    void close();
    bool isClosed() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };

    bool onGuiThread() const { return QThread::currentThread() == guiSide.thread(); }

    QObject &guiSide;
    // Shared with posted calls, which may outlive the bridge in Qt's queue.
    std::shared_ptr<State> state;
};
