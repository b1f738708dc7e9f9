#include "meta/MetaHooks.h"

#include <atomic>

namespace Meta {
namespace {
std::atomic<EventHook> sEventHook{nullptr};
bool sCallbacksForUnchangedKeys = false;
} // namespace

void SetEventHook(EventHook hook) { sEventHook.store(hook); }

void RecordEvent(const char* event, Symbol value, int severity) {
    if (EventHook hook = sEventHook.load()) hook(event, value, severity);
}

bool GetEnableCallbacksForUnchangedKeys() { return sCallbacksForUnchangedKeys; }
void SetEnableCallbacksForUnchangedKeys(bool enable) { sCallbacksForUnchangedKeys = enable; }

} // namespace Meta
