#include "meta/MetaHooks.h"

#include <atomic>

#include "core/EventFrame.h"
#include "core/EventLog.h"

namespace Meta {
namespace {
std::atomic<EventHook> sEventHook{nullptr};
bool sCallbacksForUnchangedKeys = false;
} // namespace

void SetEventHook(EventHook hook) { sEventHook.store(hook); }

void RecordEvent(const char* event, Symbol value, int severity) {
    if (EventHook hook = sEventHook.load()) {
        hook(event, value, severity);
        return;
    }
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(Symbol(event), value, severity, eEventItem_Add);
    EventFrame::End();
}

bool GetEnableCallbacksForUnchangedKeys() { return sCallbacksForUnchangedKeys; }
void SetEnableCallbacksForUnchangedKeys(bool enable) { sCallbacksForUnchangedKeys = enable; }

} // namespace Meta
