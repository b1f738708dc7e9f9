#include "resource/HandleRelease.h"

#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"

void ReleaseKeepLoaded(HandleBase& handle) {
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!record) return;
    record->SetKeepLoaded(false);
    record->SetLastUseFrame(0);
}

void ReleaseAndRemoveHandle(HandleBase& handle) {
    if (handle.IsEmpty()) return;
    ReleaseKeepLoaded(handle);
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->ReleaseHandle(handle);
    else handle.Clear();
}
