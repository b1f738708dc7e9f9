#include "core/EventFrame.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "core/EngineHeap.h"
#include "core/EventLog.h"
#include "core/EventLogRegistry.h"
#include "core/LinearHeap.h"
#include "core/ThreadLocalSlot.h"

namespace {

struct ThreadState {
    int mOpenCount = 0;
    EventLoggerEvent* mpBottom = nullptr;
    EventLoggerEvent* mpTop = nullptr;
    LinearHeap mHeap{EventFrame::kThreadHeapPageSize};
    int mSuppressCount = 0;
    // Frames opened while the heap had no memory, with every frame opened above them: they
    // are on no stack, and their Ends close nothing else.
    int mLostDepth = 0;
    // Frames begun on the thread; the serial of the next one.
    uint32_t mBegun = 0;
};

void DestroyThreadState(void* value) {
    auto* state = static_cast<ThreadState*>(value);
    state->~ThreadState();
    EngineHeap::Free(state);
}

ThreadLocalSlot gStateSlot(&DestroyThreadState);
std::atomic<EventFrame::FrameNumberSource> gFrameNumberSource{nullptr};

ThreadState* FindState() { return static_cast<ThreadState*>(gStateSlot.Get()); }

ThreadState* GetOrCreateState() {
    if (ThreadState* state = FindState()) return state;
    void* memory = EngineHeap::Alloc(sizeof(ThreadState), alignof(ThreadState));
    if (!memory) return nullptr;
    auto* state = new (memory) ThreadState;
    if (!gStateSlot.Set(state)) {
        DestroyThreadState(state);
        return nullptr;
    }
    return state;
}

// Holds the thread's suppression for the frame code's own work.
struct Suppressed {
    explicit Suppressed(ThreadState& s) : state(s) { ++state.mSuppressCount; }
    ~Suppressed() { --state.mSuppressCount; }
    ThreadState& state;
};

int8_t ClampSeverity(int severity) { return static_cast<int8_t>(std::clamp(severity, -128, 127)); }

void MergeInto(EventItemValue& old, const EventItemValue& added, int mode) {
    if (old.mKind == added.mKind) {
        switch (mode) {
        case eEventItem_Add:
        case eEventItem_Set: old.mBits = added.mBits; break;
        case eEventItem_Accumulate:
            if (old.mKind == eEventValue_Int64)
                old.mBits += added.mBits; // two's complement: wraps instead of overflowing
            else if (old.mKind == eEventValue_Double) {
                const double sum = old.GetDouble() + added.GetDouble();
                std::memcpy(&old.mBits, &sum, sizeof sum);
            } else
                old.mBits = added.mBits;
            break;
        case eEventItem_Max:
            if (old.mKind == eEventValue_Int64) {
                if (added.GetInt64() > old.GetInt64()) old.mBits = added.mBits;
            } else if (old.mKind == eEventValue_Double) {
                if (!(old.GetDouble() > added.GetDouble())) old.mBits = added.mBits;
            } else {
                old.mBits = added.mBits;
            }
            break;
        default: break;
        }
    }
    old.mSeverity = std::max(old.mSeverity, added.mSeverity);
}

// Outermost first, so a parent's id is below its children's.
void AssignIds(EventLoggerEvent* frame) {
    if (!frame) return;
    AssignIds(frame->mpParent);
    if (frame->mEventID == 0) frame->mEventID = EventLogRegistry::NextEventId();
}

void PrepareDelivery(EventLoggerEvent* frame) {
    static const Symbol kEventFrameKey("EventFrame");
    AssignIds(frame);
    const EventFrame::FrameNumberSource source = gFrameNumberSource.load(std::memory_order_acquire);
    const int32_t frameNumber = source ? source() : 0;
    EventFrame::AddItemToEvent(*frame, kEventFrameKey, EventItemValue::FromInt64(frameNumber, 0), eEventItem_Add);
}

} // namespace

EventItemValue EventItemValue::FromSymbol(Symbol value, int severity) {
    EventItemValue v;
    v.mKind = eEventValue_Symbol;
    v.mSeverity = ClampSeverity(severity);
    v.mBits = value.GetCRC();
    return v;
}

EventItemValue EventItemValue::FromInt64(int64_t value, int severity) {
    EventItemValue v;
    v.mKind = eEventValue_Int64;
    v.mSeverity = ClampSeverity(severity);
    v.mBits = static_cast<uint64_t>(value);
    return v;
}

EventItemValue EventItemValue::FromDouble(double value, int severity) {
    EventItemValue v;
    v.mKind = eEventValue_Double;
    v.mSeverity = ClampSeverity(severity);
    std::memcpy(&v.mBits, &value, sizeof value);
    return v;
}

EventItemGroup* EventLoggerEvent::FindGroup(Symbol key) const {
    for (EventItemGroup* g = mpFirstGroup; g; g = g->mpNext)
        if (g->mKey == key) return g;
    return nullptr;
}

void PtrModifyRefCount(EventLoggerEvent* frame, int delta) { frame->mRefCount += delta; }

namespace EventFrame {

EventItemValue* AddItemToEvent(EventLoggerEvent& frame, Symbol key, const EventItemValue& value, int mode) {
    EventItemGroup* group = frame.FindGroup(key);
    if (!group) {
        group = frame.mpHeap->New<EventItemGroup>();
        if (!group) return nullptr;
        group->mKey = key;
        group->mpNext = frame.mpFirstGroup;
        if (frame.mpFirstGroup) frame.mpFirstGroup->mpPrev = group;
        frame.mpFirstGroup = group;
        if (!frame.mpLastGroup) frame.mpLastGroup = group;
        ++frame.mGroupCount;
    }
    EventItemValue* target = nullptr;
    if (mode == eEventItem_Add) {
        if (value.mKind == eEventValue_Symbol) {
            for (EventItemValue* v = group->mpFirstValue; v; v = v->mpNext) {
                if (v->mKind == value.mKind && v->mBits == value.mBits) {
                    target = v;
                    break;
                }
            }
        }
    } else {
        target = group->mpFirstValue;
    }
    if (target) {
        MergeInto(*target, value, mode);
    } else {
        target = frame.mpHeap->New<EventItemValue>(value);
        if (!target) return nullptr;
        target->mpNext = nullptr;
        target->mpPrev = group->mpLastValue;
        if (group->mpLastValue) group->mpLastValue->mpNext = target;
        else group->mpFirstValue = target;
        group->mpLastValue = target;
        ++group->mValueCount;
    }
    frame.mMaxSeverity = std::max(frame.mMaxSeverity, int(target->mSeverity));
    return target;
}


void Initialize() { EventLogRegistry::Create(); }
void Shutdown() { EventLogRegistry::Destroy(); }
bool IsInitialized() { return EventLogRegistry::Exists(); }

void Begin(const char* /*source*/, int /*line*/) {
    if (!EventLogRegistry::Exists()) return;
    ThreadState* state = FindState();
    if (state && state->mSuppressCount > 0) return;
    if (!state && !(state = GetOrCreateState())) return;
    Suppressed hold(*state);
    if (state->mLostDepth > 0) {
        ++state->mLostDepth;
        return;
    }
    EventLoggerEvent* frame = state->mHeap.New<EventLoggerEvent>();
    if (!frame) {
        state->mLostDepth = 1;
        return;
    }
    EventLoggerEvent* parent = state->mOpenCount > 0 ? state->mpTop : nullptr;
    frame->mpHeap = &state->mHeap;
    frame->mSerial = ++state->mBegun;
    frame->mpPrev = state->mpTop;
    if (state->mpTop) state->mpTop->mpNext = frame;
    state->mpTop = frame;
    if (!state->mpBottom) state->mpBottom = frame;
    ++state->mOpenCount;
    frame->mpParent = parent;
    if (parent) ++parent->mRefCount;
}

int End() {
    if (!EventLogRegistry::Exists()) return 1;
    ThreadState* state = FindState();
    if (!state || state->mSuppressCount > 0) return 1;
    Suppressed hold(*state);
    if (state->mLostDepth > 0) {
        --state->mLostDepth;
        return 1;
    }
    if (state->mOpenCount <= 0) return 1;
    EventLoggerEvent* frame = state->mpTop;
    state->mpTop = frame->mpPrev;
    if (state->mpTop) state->mpTop->mpNext = nullptr;
    else state->mpBottom = nullptr;
    frame->mpPrev = frame->mpNext = nullptr;
    --state->mOpenCount;

    int result = 1;
    if (frame->mMaxSeverity > 0) result = EventLogRegistry::DeliverEvent(frame, &PrepareDelivery);
    if (state->mOpenCount == 0) state->mHeap.DestroyAllObjects();
    return result;
}

EventLoggerEvent* GetCurrent() {
    ThreadState* state = FindState();
    return state && state->mOpenCount > 0 ? state->mpTop : nullptr;
}

bool HasCurrent() { return GetCurrent() != nullptr; }

int GetCurrentMaxSeverity() {
    EventLoggerEvent* frame = GetCurrent();
    return frame ? frame->mMaxSeverity : -10;
}

void SetFrameNumberSource(FrameNumberSource source) { gFrameNumberSource.store(source, std::memory_order_release); }

const LinearHeap* GetThreadHeap() {
    ThreadState* state = FindState();
    return state ? &state->mHeap : nullptr;
}

} // namespace EventFrame

int EventLog::AddItem(Symbol key, const EventItemValue& value, int mode) {
    if (!EventLogRegistry::Exists()) return 1;
    ThreadState* state = FindState();
    if (!state || state->mOpenCount <= 0 || state->mSuppressCount > 0 || state->mLostDepth > 0) return 1;
    EventLoggerEvent* frame = state->mpTop;
    if (frame->mMuteCount > 0) return 1;
    Suppressed hold(*state);
    EventItemValue* merged = EventFrame::AddItemToEvent(*frame, key, value, mode);
    if (!merged || value.mSeverity < 20) return 1;
    return EventLogRegistry::DeliverItem(frame, merged);
}

EventLogSuppressor::EventLogSuppressor() : mCounted(false) {
    if (ThreadState* state = GetOrCreateState()) {
        ++state->mSuppressCount;
        mCounted = true;
    }
}

EventLogSuppressor::~EventLogSuppressor() {
    // The state may have gone with a ThreadLocalBlock::Shutdown meanwhile.
    if (!mCounted) return;
    if (ThreadState* state = FindState(); state && state->mSuppressCount > 0) --state->mSuppressCount;
}

EventFrameMute::EventFrameMute() : mpFrame(EventFrame::GetCurrent()), mSerial(mpFrame ? mpFrame->mSerial : 0) {
    if (mpFrame) {
        ++mpFrame->mRefCount;
        ++mpFrame->mMuteCount;
    }
}

EventFrameMute::~EventFrameMute() {
    if (!mpFrame) return;
    // Only a frame still on the thread's stack is touched: an ended frame's memory may
    // already hold another frame, or nothing.
    ThreadState* state = FindState();
    if (!state || state->mOpenCount <= 0) return;
    for (EventLoggerEvent* frame = state->mpTop; frame; frame = frame->mpPrev) {
        if (frame == mpFrame && frame->mSerial == mSerial) {
            --frame->mMuteCount;
            --frame->mRefCount;
            return;
        }
    }
}
