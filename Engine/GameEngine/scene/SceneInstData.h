#pragma once
// SceneInstData: the per-scene data that the scene code attaches to its scene agent's node
// (an ObjOwner entry under the empty name); what it holds and does comes with the scene
// settings. Description "SceneInstData", flags 0, no members; its New answers null (the
// scene code makes it), Construct and CopyConstruct do nothing, Delete and Destroy run the
// destructor (Delete then frees).
#include "meta/MetaClass.h"

class SceneInstData {
public:
    GE_META_CLASS("SceneInstData", 0);
};
