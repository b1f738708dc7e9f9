#include "online/EventLoggerEventMeta.h"

#include "meta/IntrinsicTypes.h"

namespace {

void ReleaseParent(void* obj) {
    if (!obj) return;
    auto* event = static_cast<EventLoggerEvent*>(obj);
    if (event->mpParent) PtrModifyRefCount(event->mpParent, -1);
    event->mpParent = nullptr;
}

} // namespace

void MetaClassTraits<EventLoggerEvent>::Build(MetaClassDescription& d) {
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
    d.mLifecycle.mpDelete = &ReleaseParent;
    d.mLifecycle.mpDestroy = &ReleaseParent;
    GE_META_MEMBER(d, EventLoggerEvent, mEventID, 0);
    GE_META_MEMBER(d, EventLoggerEvent, mMaxSeverity, 0);
}
