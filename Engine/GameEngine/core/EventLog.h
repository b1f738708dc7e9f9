#pragma once
// A listener of the event frames (core/EventFrame.h), and the calls that add items to
// the calling thread's top frame. Registered logs are called in registration order, one at
// a time, under the registry's lock, on the thread that closed the frame or added the value.
//
// A log is made only as a RegisteredEventLog<T>: it joins the registry once the whole
// object is built and leaves it before any part of it is destroyed, so a delivery on
// another thread never meets a half-built or half-destroyed log. The base class enforces
// this: its constructor takes a key that only RegisteredEventLog can make.
#include <atomic>
#include <cstdint>
#include <utility>

#include "core/EventFrame.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"

class EventLog;
// Adjusts the count only: a log is deleted by its owner, never by the registry.
void PtrModifyRefCount(EventLog* log, int delta);

template <class T> class RegisteredEventLog;

class EventLog {
public:
    // Made only by RegisteredEventLog; a derived log's constructors take it first and pass it on.
    class Key {
        Key() = default;
        template <class T> friend class RegisteredEventLog;
    };

    explicit EventLog(Key) {}
    // Leaves the registry should the log still be in it (registered by hand).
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
    // Removes every entry that is log (a log about to be destroyed).
    static void UnregisterAll(EventLog* log);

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

    int GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }

private:
    friend void PtrModifyRefCount(EventLog* log, int delta);
    std::atomic<int> mRefCount{0};
};

// A log of type T: registered (EventLog::Register) when fully built, every entry removed
// before T's destructor runs. Without a registry it stays unregistered.
template <class T> class RegisteredEventLog final : public T {
public:
    template <class... Args>
    explicit RegisteredEventLog(Args&&... args) : T(EventLog::Key(), std::forward<Args>(args)...) {
        EventLog::Register(Ptr<EventLog>(this));
    }
    ~RegisteredEventLog() override { EventLog::UnregisterAll(this); }
};

