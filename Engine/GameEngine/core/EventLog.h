#pragma once
// A listener of the event frames (core/EventFrame.h), and the calls that add items to
// the calling thread's top frame. A log registers itself when made and unregisters when
// destroyed; registered logs are called in registration order, one at a time, under the
// registry's lock, on the thread that closed the frame or added the value.
#include <cstdint>

#include "core/EventFrame.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"

class EventLog;
// Adjusts the count only: a log is deleted by its owner, never by the registry.
void PtrModifyRefCount(EventLog* log, int delta);

class EventLog {
public:
    // Registers the log (EventLog::Register); without a registry it stays unregistered.
    EventLog();
    // Unregisters the log.
    virtual ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // A value of severity 20 or more, at once; frame is the frame it went into. Base: 1.
    virtual int OnItem(EventLoggerEvent* frame, EventItemValue* value);
    // A delivered event. The frame is valid only during the call. Base: 1.
    virtual int OnEventEnd(EventLoggerEvent* frame);

    // Appends the log to the registry and answers true; without a registry the pointer is
    // only dropped and the answer is false.
    static bool Register(Ptr<EventLog> log);
    // Removes the first entry that is this log; later ones move down.
    static void Unregister(Ptr<EventLog> log);

    // Adds value under key to the calling thread's top frame, merged as mode says
    // (EventItemMode; another mode keeps the old value). Nothing happens without a
    // registry or an open frame, while suppressed or while the frame is muted. A value of
    // severity 20 or more goes at once to every log's OnItem: the answer is the highest
    // of theirs, at least 1; otherwise 1.
    static int AddItem(Symbol key, const EventItemValue& value, int mode);
    static int AddSymbolItem(Symbol key, Symbol value, int severity, int mode);
    // A text is added as its Symbol.
    static int AddStringItem(Symbol key, const String& value, int severity, int mode);
    static int AddCStringItem(Symbol key, const char* value, int severity, int mode);
    static int AddInt64Item(Symbol key, int64_t value, int severity, int mode);
    static int AddDoubleItem(Symbol key, double value, int severity, int mode);
    // "Agent", "Resource" and "Controller" items: a Symbol in mode 0.
    static int AddAgentItem(Symbol value, int severity);
    static int AddResourceItem(Symbol value, int severity);
    static int AddControllerItem(Symbol value, int severity);

    int GetRefCount() const { return mRefCount; }

private:
    friend void PtrModifyRefCount(EventLog* log, int delta);
    int mRefCount = 0;
};

