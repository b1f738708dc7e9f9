#pragma once
// The reflected description of a stored event (core's EventLoggerEvent): exactly the two
// members mEventID and mMaxSeverity. Records are made only by the frame code and by
// event pages, so the description makes none; its Delete and Destroy let go of the parent
// link only (the memory belongs to the record's linear heap). The rest of a stored event is
// written by the page (online/EventStoragePage.h).
#include "core/EventFrame.h"
#include "meta/MetaClass.h"

template <> struct MetaClassTraits<EventLoggerEvent> {
    static constexpr const char* kName = "EventLoggerEvent";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d);
};
