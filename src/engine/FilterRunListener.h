#pragma once

#include <QString>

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
};
