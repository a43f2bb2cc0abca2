#pragma once

#include "FilterRunListener.h"
#include "settings/FilterType.h"

// The standard run also asks, as it reaches each type, whether the user has
// ticked it; the tab answers on the GUI thread.
class StandardFilterRunListener : public FilterRunListener {
public:
    virtual bool checkSelectedFilterType(FilterType type) = 0;
};
