#pragma once
// The project's auto-acting settings ("project_auto_acting.prop"), the typed reads of its
// range and blending keys, and the shared property set in which localisation keeps its
// conflict choices. Main thread only.
#include "chore/ActingOverridablePropOwner.h"
#include "core/Ptr.h"
#include "core/TRange.h"

class ResourceConcreteLocation;

// Merges the 26 keys of the file, in order, with their defaults into location (no engine
// step calls it; editing tools and tests do). False when the file could not be written.
bool CreateAutoActingProjectProperties(const Ptr<ResourceConcreteLocation>& location);

// The key's value into out: mode 1 searches the parents too, any other mode the own keys
// only. False, out unchanged, when the key is missing or holds another type.
bool GetActingKeyValue(PropertySet& set, Symbol key, TRange<float>& out, int mode);
bool GetActingKeyValue(PropertySet& set, Symbol key, EnumeTangentModes& out, int mode);

// Made on the first request, owned here until released.
Handle<PropertySet> GetConflictPropertySet();
// Empties the set when it exists.
void ClearConflictPropertySet();
// Destroys the set (engine shutdown).
void ReleaseConflictPropertySet();
bool HasConflictPropertySet();
void StyleGuideModuleShutdown();
