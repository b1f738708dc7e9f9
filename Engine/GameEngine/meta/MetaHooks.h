#pragma once
// Hooks that later subsystems fill. Until then they do nothing: the event hook drops its
// events and the preference reads false.
#include "core/Symbol.h"

namespace Meta {

// Receives one event in a frame of its own (e.g. "Meta Class Initialized", the type's
// name Symbol, severity 10). Null restores the no-op.
using EventHook = void (*)(const char* event, Symbol value, int severity);
void SetEventHook(EventHook hook);
void RecordEvent(const char* event, Symbol value, int severity);

// The preference "Enable Callbacks For Unchanged Key Sets": when true, setting a key to
// an equal value still fires its callbacks. Main thread only.
bool GetEnableCallbacksForUnchangedKeys();
void SetEnableCallbacksForUnchangedKeys(bool enable);

} // namespace Meta
