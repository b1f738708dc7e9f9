#include "online/EventStoragePage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/SessionID.h"
#include "resource/HandleObjectInfo.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "stream/AsyncStreamManager.h"
#include "online/EventFilter.h"
#include "online/EventLoggerEventMeta.h"
#include "online/EventStorage.h"

namespace {

const Symbol& ParentIdKey() {
    static const Symbol kKey("EventParentID");
    return kKey;
}

// Smallest stored event: id, severity and a block holding the two counts.
constexpr uint64_t kMinStoredEvent = 4 + 4 + 4 + 8;
// Smallest stored group header: key and value count.
constexpr uint64_t kMinStoredGroup = 8 + 4;

bool KnownKind(uint8_t kind) { return kind <= eEventValue_Double; }

// Whether count elements of at least unit stored bytes each can be in what is left.
bool Fits(const MetaStreamInterface& stream, uint64_t count, uint64_t unit) {
    const uint64_t left = stream.GetBytesLeft();
    if (left == MetaStreamInterface::kBytesLeftUnknown) return true;
    if (stream.GetStreamType() != MetaStreamInterface::eStreamType_Binary) return count <= left;
    return count <= left / unit;
}

} // namespace

bool EventStoragePage::ReadToTheEnd(const MetaStreamInterface& stream) {
    if (!stream.IsRead() || stream.GetStreamType() != MetaStreamInterface::eStreamType_Binary) return true;
    const uint64_t left = stream.GetBytesLeft();
    return left == 0 || left == MetaStreamInterface::kBytesLeftUnknown;
}

EventStoragePage::EventStoragePage(size_t heapPageSize)
    : mSessionID(SessionID::Get()), mHeap(heapPageSize ? heapPageSize : kDefaultHeapPageSize),
      mIndex(kIndexBuckets, nullptr) {}

EventStoragePage::~EventStoragePage() { WaitForPendingSave(); }

EventStoragePage& EventStoragePage::operator=(const EventStoragePage& other) {
    if (this == &other) return *this;
    Clear();
    mVersion = other.mVersion;
    mSessionID = other.mSessionID;
    for (const EventLoggerEvent* from = other.mpFirstEvent; from; from = from->mpNext) {
        EventLoggerEvent* event = NewRecord();
        if (!event) break;
        event->mEventID = from->mEventID;
        event->mMaxSeverity = from->mMaxSeverity;
        event->mMuteCount = from->mMuteCount;
        for (const EventItemGroup* group = from->mpFirstGroup; group; group = group->mpNext)
            if (!CopyGroup(*event, *group)) break;
        Append(event);
    }
    return *this;
}

void EventStoragePage::OnWriteEnded(bool written) {
    if (written) {
        mWrittenChange = mQueuedChange;
        mFailedWrites = mSavesToPass = 0;
        if (mpKeptBy && IsWritten()) std::exchange(mpKeptBy, nullptr)->SetKeepLoaded(false);
        return;
    }
    mQueuedChange = mWrittenChange; // a later store save tries again
    ++mFailedWrites;
    mSavesToPass = std::min((uint32_t(1) << std::min(mFailedWrites - 1, 31u)) - 1, kMaxSavesPassed);
    if (mbWriteFailureReported) return;
    mbWriteFailureReported = true;
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "Event store " + mStoreName + ": could not write " + mWriteTarget +
                            "; its events stay in memory and a later flush tries again\n";
        console->WriteMessage(0, "EventStorage", text.c_str());
    }
}

bool EventStoragePage::TakeWriteTurn() {
    if (!NeedsWrite()) return false;
    if (mSavesToPass == 0) return true;
    --mSavesToPass;
    return false;
}

size_t EventStoragePage::GetMemoryBytes() const {
    return sizeof(*this) + mHeap.GetTotalBytes() + mIndex.capacity() * sizeof(IndexLink*);
}

void EventStoragePage::Clear() {
    ++mChange;
    mHeap.ReleaseAll();
    std::fill(mIndex.begin(), mIndex.end(), nullptr);
    mEventCount = 0;
    mpFirstEvent = mpLastEvent = nullptr;
}

EventLoggerEvent* EventStoragePage::NewRecord() {
    EventLoggerEvent* event = mHeap.New<EventLoggerEvent>();
    if (event) event->mpHeap = &mHeap;
    return event;
}

void EventStoragePage::Append(EventLoggerEvent* event) {
    auto* link = mHeap.New<IndexLink>();
    if (!link) return; // without its link the event cannot be found: it is not kept
    IndexLink*& bucket = mIndex[event->mEventID % kIndexBuckets];
    link->mpEvent = event;
    link->mpNext = bucket;
    bucket = link;
    event->mpNext = nullptr;
    event->mpPrev = mpLastEvent;
    if (mpLastEvent) mpLastEvent->mpNext = event;
    else mpFirstEvent = event;
    mpLastEvent = event;
    ++mEventCount;
    ++mChange;
}

void EventStoragePage::Unlink(EventLoggerEvent* event) {
    for (IndexLink** link = &mIndex[event->mEventID % kIndexBuckets]; *link; link = &(*link)->mpNext) {
        if ((*link)->mpEvent == event) {
            *link = (*link)->mpNext;
            break;
        }
    }
    if (event->mpPrev) event->mpPrev->mpNext = event->mpNext;
    else mpFirstEvent = event->mpNext;
    if (event->mpNext) event->mpNext->mpPrev = event->mpPrev;
    else mpLastEvent = event->mpPrev;
    event->mpPrev = event->mpNext = nullptr;
    --mEventCount;
    ++mChange;
}

bool EventStoragePage::CopyGroup(EventLoggerEvent& event, const EventItemGroup& from) {
    auto* group = mHeap.New<EventItemGroup>();
    if (!group) return false;
    group->mKey = from.mKey;
    group->mpPrev = event.mpLastGroup;
    if (event.mpLastGroup) event.mpLastGroup->mpNext = group;
    else event.mpFirstGroup = group;
    event.mpLastGroup = group;
    ++event.mGroupCount;
    for (const EventItemValue* value = from.mpFirstValue; value; value = value->mpNext) {
        auto* copy = mHeap.New<EventItemValue>(*value);
        if (!copy) return false;
        copy->mpNext = nullptr;
        copy->mpPrev = group->mpLastValue;
        if (group->mpLastValue) group->mpLastValue->mpNext = copy;
        else group->mpFirstValue = copy;
        group->mpLastValue = copy;
        ++group->mValueCount;
    }
    return true;
}

bool EventStoragePage::AddEvent(EventStorage& storage, const EventFilter& keyFilter, const EventLoggerEvent& frame) {
    if (!keyFilter.PassesEvent(frame)) return false;
    const uint32_t parentId = frame.mpParent ? storage.ReserveId(frame.mpParent->mEventID) : 0;
    EventLoggerEvent* event = NewRecord();
    if (!event) return false;
    event->mMaxSeverity = frame.mMaxSeverity;
    event->mMuteCount = frame.mMuteCount;
    event->mEventID = storage.TakeId(frame.mEventID);
    for (const EventItemGroup* group = frame.mpFirstGroup; group; group = group->mpNext)
        if (keyFilter.PassesKey(group->mKey) && !CopyGroup(*event, *group)) break;
    if (parentId != 0 && keyFilter.PassesKey(ParentIdKey()))
        EventFrame::AddItemToEvent(*event, ParentIdKey(), EventItemValue::FromInt64(parentId, 0), eEventItem_Add);
    Append(event);
    return true;
}

bool EventStoragePage::IsFull() const {
    return mHeap.GetPageCount() >= kFullHeapPages && mHeap.GetBytesLeft() < kFullBytesLeft;
}

void EventStoragePage::Trim(bool dropAll) {
    if (dropAll) {
        Clear();
        return;
    }
    while (mHeap.GetPageCount() > kFullHeapPages - 1 && mHeap.GetBytesLeft() < kFullBytesLeft) {
        const int32_t oldest = mHeap.GetFirstPageId();
        for (EventLoggerEvent* event = mpFirstEvent; event;) {
            EventLoggerEvent* next = event->mpNext;
            if (mHeap.GetPageIdOf(event) == oldest) Unlink(event);
            event = next;
        }
        // An event's groups, values and index link come after its record in the heap, so
        // the survivors keep everything they use.
        mHeap.FreeFirstPage();
    }
}

EventLoggerEvent* EventStoragePage::FindEvent(uint32_t id) const {
    for (IndexLink* link = mIndex[id % kIndexBuckets]; link; link = link->mpNext)
        if (link->mpEvent->mEventID == id) return link->mpEvent;
    return nullptr;
}

uint32_t EventStoragePage::RemoveEvents(uint32_t first, uint32_t end) {
    uint32_t removed = 0;
    for (EventLoggerEvent* event = mpFirstEvent; event;) {
        EventLoggerEvent* next = event->mpNext;
        if (event->mEventID >= first && event->mEventID < end) {
            Unlink(event);
            ++removed;
        }
        event = next;
    }
    return removed;
}

bool EventStoragePage::SerializeEvent(MetaStreamInterface& stream, EventLoggerEvent& event) {
    const bool writing = stream.IsWrite();
    if (Meta::PerformOperation(&event, ::GetMetaClassDescription<EventLoggerEvent>(), nullptr, MetaOperation_Serialize,
                               &stream) != eMetaOp_Succeed)
        return false;
    if (!stream.BeginBlock()) return false;
    uint32_t groupCount = writing ? uint32_t(event.mGroupCount) : 0;
    uint32_t zero = 0;
    bool ok = stream.Serialize4Bytes(&groupCount) && stream.Serialize4Bytes(&zero);
    if (ok && !writing && !Fits(stream, groupCount, kMinStoredGroup)) ok = false;
    // Headers: key, value count, kinds.
    if (ok && writing) {
        for (EventItemGroup* group = event.mpFirstGroup; ok && group; group = group->mpNext) {
            uint32_t valueCount = uint32_t(group->mValueCount);
            ok = stream.SerializeSymbol(&group->mKey) && stream.Serialize4Bytes(&valueCount);
            for (EventItemValue* value = group->mpFirstValue; ok && value; value = value->mpNext)
                ok = stream.Serialize1Byte(&value->mKind);
        }
    } else if (ok) {
        for (uint32_t g = 0; ok && g < groupCount; ++g) {
            Symbol key;
            uint32_t valueCount = 0;
            ok = stream.SerializeSymbol(&key) && stream.Serialize4Bytes(&valueCount) && Fits(stream, valueCount, 1);
            if (!ok) break;
            auto* group = mHeap.New<EventItemGroup>();
            if (!group) {
                ok = false;
                break;
            }
            group->mKey = key;
            group->mpPrev = event.mpLastGroup;
            if (event.mpLastGroup) event.mpLastGroup->mpNext = group;
            else event.mpFirstGroup = group;
            event.mpLastGroup = group;
            ++event.mGroupCount;
            for (uint32_t v = 0; ok && v < valueCount; ++v) {
                auto* value = mHeap.New<EventItemValue>();
                ok = value && stream.Serialize1Byte(&value->mKind);
                if (!ok) break;
                value->mpPrev = group->mpLastValue;
                if (group->mpLastValue) group->mpLastValue->mpNext = value;
                else group->mpFirstValue = value;
                group->mpLastValue = value;
                ++group->mValueCount;
            }
        }
    }
    // Values, group by group: an anonymous object with the value, another with the severity.
    for (EventItemGroup* group = event.mpFirstGroup; ok && group; group = group->mpNext) {
        stream.BeginObject(group->mKey);
        for (EventItemValue* value = group->mpFirstValue; ok && value; value = value->mpNext) {
            if (KnownKind(value->mKind)) {
                void* cookie = stream.BeginAnonObject(value);
                switch (value->mKind) {
                case eEventValue_Symbol: {
                    Symbol symbol(value->mBits);
                    ok = stream.SerializeSymbol(&symbol);
                    value->mBits = symbol.GetCRC();
                    break;
                }
                case eEventValue_Int64: ok = stream.Serialize8Bytes(&value->mBits); break;
                default: {
                    double d = value->GetDouble();
                    ok = stream.SerializeDouble(&d);
                    if (ok) std::memcpy(&value->mBits, &d, sizeof d);
                    break;
                }
                }
                stream.EndAnonObject(cookie);
            }
            void* cookie = stream.BeginAnonObject(&value->mSeverity);
            if (ok) ok = stream.Serialize1Byte(&value->mSeverity);
            stream.EndAnonObject(cookie);
        }
        stream.EndObject(group->mKey);
    }
    // A block's end is its own: a reader skips what it did not understand.
    if (!stream.EndBlock()) ok = false;
    return ok;
}

int EventStoragePage::Serialize(MetaStreamInterface& stream) {
    int result = Meta::MetaOperation_Serialize(this, ::GetMetaClassDescription<EventStoragePage>(), nullptr, &stream);
    if (result == eMetaOp_Fail) return eMetaOp_Fail;
    const bool writing = stream.IsWrite();
    uint32_t count = writing ? mEventCount : 0;
    if (!stream.Serialize4Bytes(&count)) return eMetaOp_Fail;
    if (!writing && !Fits(stream, count, kMinStoredEvent)) return eMetaOp_Fail;
    bool ok = true;
    stream.BeginObject("Events");
    if (writing) {
        for (EventLoggerEvent* event = mpFirstEvent; ok && event; event = event->mpNext) {
            void* cookie = stream.BeginAnonObject(event);
            ok = SerializeEvent(stream, *event);
            stream.EndAnonObject(cookie);
        }
    } else {
        for (uint32_t i = 0; ok && i < count; ++i) {
            EventLoggerEvent* event = NewRecord();
            if (!event) {
                ok = false;
                break;
            }
            void* cookie = stream.BeginAnonObject(event);
            ok = SerializeEvent(stream, *event);
            stream.EndAnonObject(cookie);
            if (ok) Append(event);
        }
    }
    stream.EndObject("Events");
    // The events end the section: bytes behind them are events a damaged count left out.
    if (ok && !writing && !ReadToTheEnd(stream)) ok = false;
    // Read back whole, the page is what its file holds.
    if (ok && !writing) mQueuedChange = mWrittenChange = mChange;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void EventStoragePage::WaitForPendingSave() {
    if (!mPendingSave) return;
    if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->WaitForRequest(mPendingSave);
    mPendingSave = 0;
}

void EventStoragePage::CancelPendingSave() {
    if (!mPendingSave) return;
    if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->CancelRequest(mPendingSave);
    mPendingSave = 0;
}
