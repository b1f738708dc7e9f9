#pragma once
// The registered event logs and the event-id counter behind EventFrame and EventLog. One
// registry exists from EventFrame::Initialize to EventFrame::Shutdown; the id counter
// belongs to the process, so ids start at 1 and keep rising over a restart.
#include <cstdint>

#include "core/Ptr.h"

class EventLog;
struct EventLoggerEvent;
struct EventItemValue;

namespace EventLogRegistry {

bool Exists();
// Makes the registry when there is none.
void Create();
// Destroys it, letting go of every registered log.
void Destroy();

// Appends log under the lock; false (nothing kept) without a registry.
bool Add(const Ptr<EventLog>& log);
// Removes the first entry that is log, under the lock.
void Remove(const EventLog* log);

// Under the lock, when at least one log is registered: prepare(frame), then every log's
// OnEventEnd in order. The highest answer, at least 1; 1 when nothing was delivered.
int DeliverEvent(EventLoggerEvent* frame, void (*prepare)(EventLoggerEvent* frame));
// Every log's OnItem in order, under the lock. The highest answer, at least 1.
int DeliverItem(EventLoggerEvent* frame, EventItemValue* value);

// The next event id (1 first in the process); unique across threads.
uint32_t NextEventId();

} // namespace EventLogRegistry
