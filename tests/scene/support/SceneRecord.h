#pragma once
// A scene of that name held by a new record of the cache, as loading would leave it (the
// scene knows its record). Not in the scene list: the caller enters it when it should be
// active, and leaves it and clears the handle at tear-down. Also a record of any object,
// its handle kept in the caller's list for the length of the test.
#include <vector>

#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "scene/Scene.h"

namespace scenetest {

inline Handle<Scene> SceneOfNewRecord(ObjCacheMgr* cache, const char* name) {
    MetaClassDescription* desc = GetMetaClassDescription<Scene>();
    auto* scene = static_cast<Scene*>(desc->NewObject());
    scene->mName = name;
    Ptr<HandleObjectInfo> record = cache->CreateHandleObjectInfo(ResourceAddress(name), scene, desc);
    scene->mpResourceRecord = record.get();
    return Handle<Scene>(record.get());
}

// A cache record of name holding object of desc, its handle pushed onto kept; a null object
// gives a record whose load failed.
inline HandleObjectInfo* KeptRecord(std::vector<HandleBase>& kept, const char* name, MetaClassDescription* desc,
                                    void* object) {
    HandleBase h;
    h.SetObjectByAddress(ResourceAddress(name), desc);
    HandleObjectInfo* r = h.GetHandleObjectInfo();
    if (object) r->SetObject(object);
    else r->SetFlag(HandleObjectInfo::LoadFailed, true);
    kept.push_back(h);
    return r;
}

} // namespace scenetest
