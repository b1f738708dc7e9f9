#pragma once
// Reading the idle-slot defaults (chore/IdleSlotDefaults.h) from the preferences and their
// parents. Main thread only.
#include "core/Symbol.h"
#include "chore/IdleSlotDefaults.h"
#include "resource/Handle.h"

class PropertySet;

// The IdleSlotDefaults value of key: when the set has its own entry of the key, that entry
// decides (its value when it is an IdleSlotDefaults, else none); otherwise each parent, in
// order and loaded on demand, is searched the same way, depth first, and the first hit
// wins. *outHolder (may be null) receives the set that holds the value. Null when none.
IdleSlotDefaults* FindIdleSlotDefaults(PropertySet& set, Symbol key, PropertySet** outHolder = nullptr);

// The defaults of slot kind 1 to 11 (IdleDefaultsKeyName) in the preferences (loaded on
// demand); null for another kind, preferences that cannot be had, or no such value.
IdleSlotDefaults* GetIdleSlotDefaults(const Handle<PropertySet>& preferences, int kind);
