#pragma once

#include <QString>
#include <QtGlobal>

// How a filter run talks back to the tab that started it. The run calls these
// on its worker thread; the tab applies them on the GUI thread.
class FilterRunListener {
public:
    virtual ~FilterRunListener() = default;
    virtual void setStatus(const QString &text) = 0;
    virtual void enableDisableGenerateFiltersButton(bool enabled) = 0;
    // How many channel runs of the whole run have ended, of `total`. Called on
    // the worker thread, like setStatus: once with 0 when the work is known,
    // then after each channel.
    virtual void setProgress(int finished, int total)
    {
        (void)finished;
        (void)total;
    }
    // The run's own guess of the time still to come, once a channel has
    // ended: the running channels take as long as the ended ones took on
    // average, and the waiting ones follow as places free up. With channels
    // side by side this is far closer than the time per ended channel times
    // those left. Called on the worker thread right after setProgress.
    virtual void setTimeLeft(qint64 milliseconds) { (void)milliseconds; }
};
