#pragma once

#include <QString>

// How a filter run talks back to the tab that started it. The run calls these
// on its worker thread; the tab applies them on the GUI thread.
class FilterRunListener {
public:
    virtual ~FilterRunListener() = default;
    virtual void setStatus(const QString &text) = 0;
    virtual void enableDisableGenerateFiltersButton(bool enabled) = 0;
};
