#pragma once
// Hooks that later subsystems fill. Without an event hook an event goes to an event frame
// of its own (core/EventFrame.h); the preference reads false until set.
#include "core/Symbol.h"

namespace Meta {

// Records one event in a frame of its own (e.g. "Meta Class Initialized", the type's
// name Symbol, severity 10, mode 0). A hook takes the events instead (tests); null
// restores the event frames.
using EventHook = void (*)(const char* event, Symbol value, int severity);
void SetEventHook(EventHook hook);
void RecordEvent(const char* event, Symbol value, int severity);

// The preference "Enable Callbacks For Unchanged Key Sets": when true, setting a key to
// an equal value still fires its callbacks. Main thread only.
bool GetEnableCallbacksForUnchangedKeys();
void SetEnableCallbacksForUnchangedKeys(bool enable);

} // namespace Meta
