#pragma once
// The registered event logs and the event-id counter behind EventFrame and EventLog. The
// registry is active from EventFrame::Initialize to EventFrame::Shutdown; its memory lives
// for the process, so a thread delivering across a shutdown never meets freed memory. The
// id counter belongs to the process, so ids start at 1 and keep rising over a restart.
#include <cstdint>

#include "core/Ptr.h"

class EventLog;
struct EventLoggerEvent;
struct EventItemValue;

namespace EventLogRegistry {

bool Exists();
// Activates the registry (nothing when active).
void Create();
// Deactivates it, letting go of every registered log, once a delivery under way is done.
void Destroy();

// Appends log under the lock; false (nothing kept) without a registry.
bool Add(const Ptr<EventLog>& log);
// Removes the first entry that is log, under the lock.
void Remove(const EventLog* log);
// Removes every entry that is log, under the lock (a log about to be destroyed).
void RemoveAll(const EventLog* log);

// Under the lock, when at least one log is registered: prepare(frame), then every log's
// OnEventEnd in order. The highest answer, at least 1; 1 when nothing was delivered.
int DeliverEvent(EventLoggerEvent* frame, void (*prepare)(EventLoggerEvent* frame));
// Every log's OnItem in order, under the lock. The highest answer, at least 1.
int DeliverItem(EventLoggerEvent* frame, EventItemValue* value);

// The next event id (1 first in the process); unique across threads.
uint32_t NextEventId();

} // namespace EventLogRegistry
