#include "online/EventLog_Store.h"

#include "core/MainThread.h"


int EventLog_Store::OnItem(EventLoggerEvent*, EventItemValue*) { return 1; }

int EventLog_Store::OnEventEnd(EventLoggerEvent* frame) {
    HandleObjectInfo* record = mhStorage.GetHandleObjectInfo();
    if (!frame || !record) return 1;
    EventStorage* storage = nullptr;
    if (IsMainThread()) {
        storage = mhStorage.GetObject();
    } else if (record->GetObjectDescription() == ::GetMetaClassDescription<EventStorage>()) {
        storage = static_cast<EventStorage*>(record->GetObject());
    }
    if (!storage) return 1;
    if (mEventFilter.PassesEvent(*frame)) storage->AddEvent(mKeyFilter, *frame);
    storage->ForgetEvent(*frame);
    return 1;
}
