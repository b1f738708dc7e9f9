#pragma once
// Scenes and agents with the scene folder's modules installed: module handles made, the
// attach slots and defaults writers filled, and the module files the tests name stored in
// the game location (module_light.prop with its defaults).
#include "resource/PropertyResourceFile.h"
#include "scene/AgentModules.h"
#include "scene/LightInstance.h"
#include "scene/SceneModules.h"
#include "scene/support/AgentWorld.h"

namespace scenetest {

class ModuleWorld : public AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        InitModulePropertyHandles(nullptr);
        InstallSceneModules();
        ASSERT_TRUE(RegisterLightModuleDefaults(Ptr<ResourceConcreteLocation>(mGame)));
        StoredSet("module_scene.prop");
    }
    void TearDown() override {
        for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
        for (const char* file : {"module_light.prop", "module_after_effect.prop", "module_viewport.prop"})
            SetModuleDefaultsHook(file, nullptr);
        ShutdownModulePropertyHandles();
        AgentWorld::TearDown();
    }

    // Sets a key of the agent and delivers the change.
    template <class T> static void SetKey(Agent* agent, const char* key, const T& value) {
        Props(agent)->SetKeyValue(Symbol(key), value, true);
        PropertySet::ProcessPendingChanges();
    }
};

} // namespace scenetest
