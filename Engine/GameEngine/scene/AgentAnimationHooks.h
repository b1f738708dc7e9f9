#pragma once
// What the Agents family's functions need of anim: the playback controllers on an agent's
// animation manager, a skeleton instance's joints and rest data, and the agent's mover
// switched on or off. anim fills it at start-up (InstallAnimSceneHooks); an unset entry
// answers as an agent that was never animated: no controllers, no joint, nothing
// refreshed, no mover. Main thread only.
#include <cstdint>
#include <vector>

#include "core/Symbol.h"
#include "resource/Handle.h"

class Agent;
class MetaClassDescription;
class PlaybackController;
class Skeleton;
class SkeletonInstance;
struct SklNodeData;

// One playback controller on an agent, as the script functions see it.
struct AgentControllerEntry {
    PlaybackController* controller = nullptr;
    MetaClassDescription* description = nullptr; // its class, for the script push
    int32_t priority = 0;
};

struct AgentAnimationHooks {
    // Appends the controllers of the agent's AnimationManager (its root node, empty name)
    // in the set's order, empty entries skipped; nothing without a manager.
    void (*getControllers)(Agent& agent, std::vector<AgentControllerEntry>& out) = nullptr;
    // SkeletonInstance::ResetHomogenousInfo: for every joint of skeleton that instance has
    // a node record for, the rest transform and scale data from the skeleton.
    void (*resetSkeletonHomogenousInfo)(SkeletonInstance& instance, const Handle<Skeleton>& skeleton) = nullptr;
    // The Mover of the agent's root node (empty name), created when missing, bound to the
    // agent (Mover::SetAgent) and switched on (enable) or off. Nothing without a root node.
    void (*enableMover)(Agent& agent, bool enable) = nullptr;
    // SkeletonInstance::FindSklNodeData: the instance's joint of that name, or null.
    SklNodeData* (*findSklNodeData)(SkeletonInstance& skeleton, Symbol name) = nullptr;
};

// Copies the hooks; null removes them all.
void SetAgentAnimationHooks(const AgentAnimationHooks* hooks);
const AgentAnimationHooks& GetAgentAnimationHooks();
