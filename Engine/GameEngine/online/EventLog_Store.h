#pragma once
// An event log that keeps what it accepts: a delivered event whose keys pass the event
// filter goes, with the groups that pass the key filter, into the store's EventStorage.
// Both filters start empty (everything passes). Registered with the event frames from
// construction to destruction; OnEventEnd runs on whichever thread closed the frame,
// under the registry's lock.
#include "core/EventLog.h"
#include "resource/Handle.h"
#include "online/EventFilter.h"
#include "online/EventStorage.h"

class EventLog_Store : public EventLog {
public:
    // Made as RegisteredEventLog<EventLog_Store> (EventLogManager::CreateStore).
    explicit EventLog_Store(EventLog::Key key) : EventLog(key) {}

    // Points the store at storage. The store keeps the storage's record locked while it
    // points at it: events may arrive on any thread, and the cache must not unload the
    // storage under them.
    void SetStorage(const Handle<EventStorage>& storage) { mhStorage = storage; }
    const Handle<EventStorage>& GetStorage() const { return mhStorage; }

    // Immediate items are not stored: 1.
    int OnItem(EventLoggerEvent* frame, EventItemValue* value) override;
    // Stores an accepted event and forgets its id reservation; 1. A storage that is not
    // loaded is loaded on the main thread only (the cache is the main thread's); elsewhere
    // the event is ignored, as for a storage that does not load.
    int OnEventEnd(EventLoggerEvent* frame) override;

    EventFilter mEventFilter;
    EventFilter mKeyFilter;

private:
    HandleLock<EventStorage> mhStorage;
};
