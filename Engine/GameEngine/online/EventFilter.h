#pragma once
// The key filter of an event log store: an include and an exclude set of item keys.
#include "core/Symbol.h"
#include "meta/Set.h"

struct EventLoggerEvent;

struct EventFilter {
    Set<Symbol> mInclude;
    Set<Symbol> mExclude;

    // Not excluded, and either the include set is empty or key is in it.
    bool PassesKey(Symbol key) const;
    // At least one of the event's group keys passes; false for an event without groups.
    bool PassesEvent(const EventLoggerEvent& event) const;
};
