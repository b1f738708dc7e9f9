#pragma once
// SceneInstData: the scene settings attachment of a scene agent (the agent named like its
// scene whose chain holds "module_scene.prop"), on its root node under the empty name. It
// registers one callback per scene key (56, see SceneInstData.cpp) on the agent's property
// set, each calling a handler of the scene, and applies the current values at once; it
// removes them when it dies. Description "SceneInstData", flags 0, no members; its New
// answers null (the attach step makes it), Construct and CopyConstruct do nothing, Delete
// and Destroy run the destructor (Delete then frees). Main thread only.
#include "core/Ptr.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class Scene;

class SceneInstData {
public:
    // Bound to nothing (registers no callbacks).
    SceneInstData() = default;
    // Registers the scene keys of agent's property set for agent's scene and applies them.
    explicit SceneInstData(Agent* agent);
    SceneInstData(const SceneInstData&) = delete;
    SceneInstData& operator=(const SceneInstData&) = delete;
    ~SceneInstData();

    // The attach step: nothing for an inherited agent; otherwise a SceneInstData for the
    // scene's own agent when its chain holds moduleFile.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);
    // The key names in registration order (56).
    static const char* const* GetKeyNames();
    static constexpr int kKeyCount = 56;

    Ptr<Agent> mpAgent;
    Scene* mpScene = nullptr;

    GE_META_CLASS("SceneInstData", 0);
};
