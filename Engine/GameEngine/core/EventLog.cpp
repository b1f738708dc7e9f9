#include "core/EventLog.h"

#include "core/EventLogRegistry.h"

EventLog::~EventLog() { UnregisterAll(this); }

int EventLog::OnItem(EventLoggerEvent* /*frame*/, EventItemValue* /*value*/) { return 1; }

int EventLog::OnEventEnd(EventLoggerEvent* /*frame*/) { return 1; }

bool EventLog::Register(Ptr<EventLog> log) { return EventLogRegistry::Add(log); }

void EventLog::Unregister(Ptr<EventLog> log) { EventLogRegistry::Remove(log.get()); }

void EventLog::UnregisterAll(EventLog* log) { EventLogRegistry::RemoveAll(log); }

int EventLog::AddSymbolItem(Symbol key, Symbol value, int severity, int mode) {
    return AddItem(key, EventItemValue::FromSymbol(value, severity), mode);
}

int EventLog::AddStringItem(Symbol key, const String& value, int severity, int mode) {
    return AddItem(key, EventItemValue::FromSymbol(Symbol(value), severity), mode);
}

int EventLog::AddCStringItem(Symbol key, const char* value, int severity, int mode) {
    return AddItem(key, EventItemValue::FromSymbol(value ? Symbol(value) : Symbol(), severity), mode);
}

int EventLog::AddInt64Item(Symbol key, int64_t value, int severity, int mode) {
    return AddItem(key, EventItemValue::FromInt64(value, severity), mode);
}

int EventLog::AddDoubleItem(Symbol key, double value, int severity, int mode) {
    return AddItem(key, EventItemValue::FromDouble(value, severity), mode);
}

int EventLog::AddAgentItem(Symbol value, int severity) {
    static const Symbol kKey("Agent");
    return AddSymbolItem(kKey, value, severity, eEventItem_Add);
}

int EventLog::AddResourceItem(Symbol value, int severity) {
    static const Symbol kKey("Resource");
    return AddSymbolItem(kKey, value, severity, eEventItem_Add);
}

int EventLog::AddControllerItem(Symbol value, int severity) {
    static const Symbol kKey("Controller");
    return AddSymbolItem(kKey, value, severity, eEventItem_Add);
}

void PtrModifyRefCount(EventLog* log, int delta) { log->mRefCount.fetch_add(delta, std::memory_order_relaxed); }
