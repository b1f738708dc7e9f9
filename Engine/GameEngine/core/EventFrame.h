#pragma once
// Event frames: the engine's instrumentation. Code on any thread opens a frame around an
// operation worth recording, adds typed key/value items to it (EventLog::AddItem and the
// typed helpers in core/EventLog.h) and closes it. Frames nest per thread. A closed frame
// holding an item of severity 1 or more becomes an event: it gets an id and is handed to
// every registered EventLog. Every call is cheap and does nothing while there is no
// registry (before EventFrame::Initialize, after EventFrame::Shutdown) or while the
// calling thread is suppressed. Limits and choices: docs/event-frames.md.
#include <cstdint>
#include <cstring>

#include "core/Symbol.h"

class LinearHeap;

enum EventValueKind : uint8_t {
    eEventValue_Symbol = 0,
    eEventValue_Int64 = 1,
    eEventValue_Double = 2,
};

// How an added value meets the values already under its key.
enum EventItemMode : int {
    eEventItem_Add = 0,        // an equal Symbol merges; anything else is appended
    eEventItem_Set = 1,        // replaces the first value
    eEventItem_Accumulate = 2, // numbers add into the first value; a Symbol replaces it
    eEventItem_Max = 3,        // the first value keeps the larger; a Symbol replaces it
};

// One value of an item: kind, severity and 8 bytes.
struct EventItemValue {
    EventItemValue* mpPrev = nullptr;
    EventItemValue* mpNext = nullptr;
    uint8_t mKind = eEventValue_Symbol;
    int8_t mSeverity = 0;
    uint64_t mBits = 0;

    // Severities outside -128..127 are clamped to that range.
    static EventItemValue FromSymbol(Symbol value, int severity);
    static EventItemValue FromInt64(int64_t value, int severity);
    static EventItemValue FromDouble(double value, int severity);

    Symbol GetSymbol() const { return Symbol(mBits); }
    int64_t GetInt64() const { return static_cast<int64_t>(mBits); }
    double GetDouble() const {
        double d;
        std::memcpy(&d, &mBits, sizeof d);
        return d;
    }
};

// The values under one key, in the order they were added.
struct EventItemGroup {
    EventItemGroup* mpPrev = nullptr;
    EventItemGroup* mpNext = nullptr;
    Symbol mKey;
    int mValueCount = 0;
    EventItemValue* mpFirstValue = nullptr;
    EventItemValue* mpLastValue = nullptr;
};

// A frame. Its groups run from the most recently created key to the oldest. The record,
// its groups and values live on the opening thread's linear heap until the outermost
// frame of its nest ends; a log that keeps an event copies it in EventLog::OnEventEnd.
struct EventLoggerEvent {
    EventLoggerEvent* mpPrev = nullptr;
    EventLoggerEvent* mpNext = nullptr;
    // Counted by child frames and mutes; the memory belongs to mpHeap, never to the count.
    int mRefCount = 0;
    uint32_t mEventID = 0;   // 0 until delivered (or until a child is delivered first)
    int mMaxSeverity = -1;   // highest severity of any value; -1 without items
    int mGroupCount = 0;
    EventItemGroup* mpFirstGroup = nullptr;
    EventItemGroup* mpLastGroup = nullptr;
    EventLoggerEvent* mpParent = nullptr; // the frame open below this one; null when outermost
    LinearHeap* mpHeap = nullptr;
    int mMuteCount = 0;
    // Which Begin of its thread made the frame: tells a frame from a later one that the
    // rewound heap placed at the same address.
    uint32_t mSerial = 0;

    // The group of key; null when the frame has none.
    EventItemGroup* FindGroup(Symbol key) const;
};

// Adjusts the count only (Ptr<EventLoggerEvent> support); never frees.
void PtrModifyRefCount(EventLoggerEvent* frame, int delta);

namespace EventFrame {

// Page size of each thread's linear heap of frames, groups and values.
constexpr size_t kThreadHeapPageSize = 524288;

// Creates the registry of event logs when there is none. Start-up, before anything records.
void Initialize();
// Destroys the registry, letting go of every registered log; every call below is then a
// no-op until Initialize. Event ids keep rising over a Shutdown and a new Initialize.
void Shutdown();
bool IsInitialized();

// Opens a frame on the calling thread, above its open frames. The source and line say
// who opened it (for a debugger); the frame keeps neither.
void Begin(const char* source, int line);
// Closes the calling thread's top frame. When it holds a value of severity 1 or more and
// a log is registered, its open ancestors and then it get ids, the item "EventFrame" (the
// engine's frame number) is added, and every log's OnEventEnd sees it. Answers the
// highest OnEventEnd, at least 1; 1 when nothing was delivered. Ending the outermost
// frame releases the thread's whole nest at once.
int End();

// Adds value under key to event, merged as mode says (the rules of EventLog::AddItem), the
// group and value taken from event.mpHeap; a new key's group goes first in the list. The
// value that holds it afterwards; null when the heap had no memory. No registry needed.
EventItemValue* AddItemToEvent(EventLoggerEvent& event, Symbol key, const EventItemValue& value, int mode);

// The calling thread's top frame; null when none is open.
EventLoggerEvent* GetCurrent();
bool HasCurrent();
// The top frame's mMaxSeverity; -10 when the thread has no open frame.
int GetCurrentMaxSeverity();

// The engine's frame number, stamped on every delivered event. Null gives 0.
using FrameNumberSource = int32_t (*)();
void SetFrameNumberSource(FrameNumberSource source);

// The calling thread's linear heap of frames; null before the thread recorded anything.
const LinearHeap* GetThreadHeap();

} // namespace EventFrame

// While one lives, frames and items on the calling thread are ignored: Begin, End and
// AddItem do nothing. The frame code holds one while it works, so a log cannot record
// into the structures being changed.
class EventLogSuppressor {
public:
    EventLogSuppressor();
    ~EventLogSuppressor();
    EventLogSuppressor(const EventLogSuppressor&) = delete;
    EventLogSuppressor& operator=(const EventLogSuppressor&) = delete;

private:
    bool mCounted;
};

// While one lives, items added to the frame that was on top when it was made are ignored
// (loads it causes add nothing to that frame). Without an open frame it does nothing; when
// that frame has ended before the mute goes, the mute's end does nothing either.
class EventFrameMute {
public:
    EventFrameMute();
    ~EventFrameMute();
    EventFrameMute(const EventFrameMute&) = delete;
    EventFrameMute& operator=(const EventFrameMute&) = delete;

private:
    EventLoggerEvent* mpFrame;
    uint32_t mSerial;
};
