/*
 * Locks the status that several threads write and read; the set of types is const and needs no
 * lock.
 */
#include "SelectedTypes.h"

void SelectedTypes::setStatus(const QString &text)
{
    std::lock_guard lock(mutex);
    last = text;
}

bool SelectedTypes::checkSelectedFilterType(FilterType type)
{
    return types.empty() || types.count(type) > 0;
}

QString SelectedTypes::lastStatus() const
{
    std::lock_guard lock(mutex);
    return last;
}
