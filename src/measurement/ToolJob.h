#pragma once

#include "tools/RunningTools.h"
#include "tools/WorkerBridge.h"
#include "tools/WorkerThread.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

// One outside-tool job at a time (a device discovery, a recording, a level
// check) on a worker thread, so the window stays alive while the tool runs.
// The result comes back on the thread that owns this object; a job whose
// owner is gone delivers nothing.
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
    // Runs `work` on a worker thread with its tools in a group of their own,
    // then `done` on this object's thread. Refused while a job runs.
    bool launch(std::function<void(const RunningTools::Group &tools)> work, std::function<void()> done);

    // From the job's work: `change` runs on this object's thread.
    void post(std::function<void()> change) { bridge.post(std::move(change)); }

private:
    bool running = false;
    std::shared_ptr<RunningTools::Group> tools;
    std::shared_ptr<std::atomic<bool>> workDone;
    WorkerBridge bridge{*this};
    std::unique_ptr<WorkerThread> worker;
};
