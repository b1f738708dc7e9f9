#pragma once
// The skeleton, class set and kept scene the anim tests that animate an agent share: a
// two-bone skeleton, a class set naming it under the skeleton module, and a scene held by a
// cache record and entered in the scene list (the caller leaves and clears it); and the
// undoing of the skeleton module's hooks a fixture installed.
#include "core/Symbol.h"
#include "core/Vector.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/support/SceneRecord.h"

namespace animtest {

// Drops the skeleton module's attach step and the agents' node lookup through skeletons.
inline void RemoveSkeletonHooks() {
    SetModuleAttachHook(eAttach_Skeleton, nullptr);
    AgentHooks hooks = GetAgentHooks();
    hooks.skeletonFindNode = nullptr;
    SetAgentHooks(&hooks);
}

// Adds a bone at pos in its parent's frame (-1: the root).
inline void AddBone(Skeleton& s, const char* name, int32_t parent, Vector3 pos) {
    Skeleton::Entry e;
    e.mJointName = Symbol(name);
    e.mParentIndex = parent;
    e.mLocalPos = pos;
    s.mEntries.PushBack(e);
}

// hip (root) -> spine, the spine at height above the hip.
inline Skeleton TwoBones(float height = 2.0f) {
    Skeleton s;
    AddBone(s, "hip", -1, {0, 1, 0});
    AddBone(s, "spine", 0, {0, height, 0});
    return s;
}

// A class set whose agents get the skeleton of skeletonFile (module handles initialised).
inline PropertySet SkeletonClassSet(const char* skeletonFile) {
    PropertySet set;
    set.AddParent(GetModulePropertyHandle(eModuleFile_Skeleton), false);
    set.SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(ResourceAddress(skeletonFile)), true);
    return set;
}

// A scene of that name held by a new record of cache, in the scene list.
inline Handle<Scene> KeptRoom(ObjCacheMgr* cache, const char* name = "keep.scene") {
    Handle<Scene> room = scenetest::SceneOfNewRecord(cache, name);
    room->EnterSceneList();
    return room;
}

} // namespace animtest
