#pragma once
// An event log that copies every delivered event and every immediate value it is shown.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/EventLog.h"

namespace eventtest {

struct RecordedValue {
    uint8_t kind;
    int8_t severity;
    uint64_t bits;
};

struct RecordedGroup {
    Symbol key;
    std::vector<RecordedValue> values;
};

struct RecordedEvent {
    uint32_t id = 0;
    uint32_t parentId = 0;
    int maxSeverity = 0;
    std::vector<RecordedGroup> groups; // in the frame's list order

    const RecordedGroup* Find(Symbol key) const {
        for (const RecordedGroup& g : groups)
            if (g.key == key) return &g;
        return nullptr;
    }
};

inline RecordedEvent CopyEvent(const EventLoggerEvent& frame) {
    RecordedEvent e;
    e.id = frame.mEventID;
    e.parentId = frame.mpParent ? frame.mpParent->mEventID : 0;
    e.maxSeverity = frame.mMaxSeverity;
    for (const EventItemGroup* g = frame.mpFirstGroup; g; g = g->mpNext) {
        RecordedGroup group{g->mKey, {}};
        for (const EventItemValue* v = g->mpFirstValue; v; v = v->mpNext)
            group.values.push_back({v->mKind, v->mSeverity, v->mBits});
        e.groups.push_back(group);
    }
    return e;
}

class RecordingEventLogBase : public EventLog {
public:
    explicit RecordingEventLogBase(EventLog::Key key, int endAnswer = 1, int itemAnswer = 1)
        : EventLog(key), mEndAnswer(endAnswer), mItemAnswer(itemAnswer) {}

    int OnItem(EventLoggerEvent* frame, EventItemValue* value) override {
        std::lock_guard<std::mutex> guard(mLock);
        items.push_back({frame, {value->mKind, value->mSeverity, value->mBits}});
        if (onCall) onCall();
        return mItemAnswer;
    }
    int OnEventEnd(EventLoggerEvent* frame) override {
        std::lock_guard<std::mutex> guard(mLock);
        events.push_back(CopyEvent(*frame));
        if (onCall) onCall();
        return mEndAnswer;
    }

    struct Item {
        EventLoggerEvent* frame;
        RecordedValue value;
    };
    std::vector<RecordedEvent> events;
    std::vector<Item> items;
    std::function<void()> onCall; // runs inside each call, under the registry's lock

private:
    std::mutex mLock;
    int mEndAnswer;
    int mItemAnswer;
};

using RecordingEventLog = RegisteredEventLog<RecordingEventLogBase>;

} // namespace eventtest
