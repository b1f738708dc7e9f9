#pragma once
// The engine's preferences set as the resource layer sees it. Engine start-up installs a
// getter (the engine's preferences); until then, and whenever it answers null, there are
// no preferences and writers into them do nothing. Main thread only.
class PropertySet;

namespace ResourcePreferences {

using Getter = PropertySet* (*)();
// Null removes the getter.
void SetGetter(Getter getter);
// The preferences set, or null.
PropertySet* Get();

} // namespace ResourcePreferences
