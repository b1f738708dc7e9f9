#pragma once
// A scene of that name held by a new record of the cache, as loading would leave it (the
// scene knows its record). Not in the scene list: the caller enters it when it should be
// active, and leaves it and clears the handle at tear-down.
#include "resource/Handle.h"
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

} // namespace scenetest
