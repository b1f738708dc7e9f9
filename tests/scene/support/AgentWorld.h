#pragma once
// Scenes and agents over the resource runtime of SceneFixture: scenes held by cache records
// (as loaded scenes are), class property sets stored in the memory location, and a
// TearDown that closes every scene before the cache goes.
#include <vector>

#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "scene/support/SceneRecord.h"

namespace scenetest {

class AgentWorld : public SceneFixture {
protected:
    void TearDown() override {
        for (Handle<Scene>& h : mScenes)
            if (Scene* s = h.GetObject()) {
                s->DestroyAgents();
                s->LeaveSceneList();
                s->mReferencedScenes.ClearElements();
            }
        mScenes.clear();
        SceneFixture::TearDown();
    }

    // A scene named name held by a cache record; active unless asked otherwise.
    Scene* MakeScene(const char* name, bool active = true) {
        mScenes.push_back(SceneOfNewRecord(mCache, name));
        Scene* scene = mScenes.back().GetObject();
        if (active) scene->EnterSceneList();
        return scene;
    }

    // A property set stored as name in the game location, with keys set by fill.
    template <class Fill> Handle<PropertySet> StoredSet(const char* name, Fill fill) {
        PropertySet set;
        fill(set);
        mGame->Put(name, StreamBytesOf(&set, GetMetaClassDescription<PropertySet>()));
        return Handle<PropertySet>(ResourceAddress(name));
    }
    Handle<PropertySet> StoredSet(const char* name) {
        return StoredSet(name, [](PropertySet&) {});
    }

    // A class set stored as name whose parent is the module file, keys set by fill.
    template <class Fill> Handle<PropertySet> ModuleClass(const char* name, int moduleFile, Fill fill) {
        return StoredSet(name, [&](PropertySet& set) {
            set.AddParent(GetModulePropertyHandle(moduleFile), false);
            fill(set);
        });
    }
    Handle<PropertySet> ModuleClass(const char* name, int moduleFile) {
        return ModuleClass(name, moduleFile, [](PropertySet&) {});
    }

    static PropertySet* SceneSet(Agent* a) { return a->GetSceneProperties().GetObject(); }
    static PropertySet* Runtime(Agent* a) { return a->mhRuntimeProps.GetObject(); }
    static PropertySet* Props(Agent* a) { return a->mhAgentProps.GetObject(); }

    std::vector<Handle<Scene>> mScenes;
};

} // namespace scenetest
