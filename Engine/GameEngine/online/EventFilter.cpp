#include "online/EventFilter.h"

#include "core/EventFrame.h"

bool EventFilter::PassesKey(Symbol key) const {
    if (mExclude.Contains(key)) return false;
    return mInclude.empty() || mInclude.Contains(key);
}

bool EventFilter::PassesEvent(const EventLoggerEvent& event) const {
    for (const EventItemGroup* group = event.mpFirstGroup; group; group = group->mpNext)
        if (PassesKey(group->mKey)) return true;
    return false;
}
