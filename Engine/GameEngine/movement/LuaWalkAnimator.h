#pragma once
// The walk-animator and look-at script functions: an agent's walk animator (previous
// position, idle and forward controllers, forward animation speed), the world position the
// agent looks at, and the global priority scheme. The walk animator and the skeleton are
// reached through AgentAnimationAccess until movement and animation build them; unset
// members answer that the agent has neither. Main thread only.
#include "core/Symbol.h"
#include "core/Vector.h"

class Agent;
class MetaClassDescription;

// What these functions reach of an agent's walk animator (found by type with the empty
// name; never made here).
struct WalkAnimatorView {
    Vector3* mpPrevPos = nullptr;
    // The controllers (null when absent) and their description (PlaybackController).
    void* mpIdleController = nullptr;
    void* mpForwardController = nullptr;
    MetaClassDescription* mpControllerDescription = nullptr;
    // Holds (+1) or releases (-1) a controller while its script object is made.
    void (*modifyControllerRefCount)(void* controller, int delta) = nullptr;
    Vector3 mForwardAnimVelocity;
};

struct AgentAnimationAccess {
    // The agent's walk animator; false when it has none.
    bool (*findWalkAnimator)(Agent* agent, WalkAnimatorView& out) = nullptr;
    // Whether the agent has a skeleton instance.
    bool (*hasSkeleton)(Agent* agent) = nullptr;
    // The world position of the skeleton's node of that name, the node made and attached
    // when absent (its stale world transform brought up to date); false when none results.
    bool (*lookAtNodeWorldPosition)(Agent* agent, Symbol node, Vector3& out) = nullptr;
};
// Copies the access; null removes it.
void SetAgentAnimationAccess(const AgentAnimationAccess* access);

// The agent property naming the look-at node, and the node used when it holds no String.
constexpr const char* kLookAtTargetNodeNameKey = "Look-at Target Node Name";
constexpr const char* kDefaultLookAtNodeName = "LookHere";

// Adds the functions to the Engine family (for the program's family table).
void AddWalkAnimatorScriptFunctions();
