#pragma once
// Agent: a named object of a scene. So far it carries what input, cursors, cameras and
// scripts use of it: its name, its node (whose attached objects hold its module data, a
// camera or a rollover among them), its scene, its property set handle and embedded
// transient property set, and the count of script locks on it. Raw events and cursors hold
// agents through WeakPtr<Agent>; Ptr<Agent> counts nothing (agents are owned by their
// scene). Main thread only.
#include <cstdint>
#include <utility>

#include "core/String.h"
#include "core/WeakPointerID.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Camera;
class Node;
class Scene;

class Agent : public WeakPointerID {
public:
    Agent() = default;
    explicit Agent(String name) : mName(std::move(name)) {}
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;
    // While scripts hold the agent (mScriptLockCount above 0) its script proxy is detached
    // from it, so a script never reaches a dead agent.
    ~Agent() override;

    // out := a new handle on the record of mhAgentProps (one reference taken); returns out.
    Handle<PropertySet>& GetProperties(Handle<PropertySet>& out) const;
    // out := the handle of the record that holds the embedded transient property set
    // (made on first need); returns out.
    Handle<PropertySet>& GetTransientProperties(Handle<PropertySet>& out);
    // The active camera of the agent's scene; null without a scene or camera.
    Camera* GetActiveCamera() const;

    // Substituted for "<AGENT>" in mapping function names and reported as "agentName".
    String mName;
    // The agent's node; null for an agent without one. Not owned.
    Node* mpNode = nullptr;
    // The scene the agent belongs to; not owned.
    Scene* mpScene = nullptr;
    Handle<PropertySet> mhAgentProps;
    PropertySet mTransientProps;
    int32_t mScriptLockCount = 0;
};
