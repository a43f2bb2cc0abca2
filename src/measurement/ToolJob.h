#pragma once

#include "tools/ToolStop.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// One outside-tool job at a time (a device discovery, a recording) on a
// thread of its own, so the window stays alive while the tool runs. The
// result comes back on the thread that owns this object, through its event
// loop; a job whose owner is gone delivers nothing.
class ToolJob : public QObject {
    Q_OBJECT

public:
    explicit ToolJob(QObject *parent = nullptr);
    // Stops a job still running and waits for its thread.
    ~ToolJob() override;

    bool isRunning() const { return running; }

    // Asks the job's tools to end; those still running a few seconds later
    // are killed. The job then ends as usual, its work seeing the request.
    void cancel();

    static constexpr int cancelGraceMilliseconds = 3000;

protected:
    // Runs `work` on a new thread under a stop of its own, then `done` on this
    // object's thread. Refused while a job runs.
    bool launch(std::function<void(const ToolStop &stop)> work, std::function<void()> done);

private:
    void join();

    bool running = false;
    std::shared_ptr<ToolStop> stop;
    std::shared_ptr<std::atomic<bool>> workDone;
    std::thread thread;
};
