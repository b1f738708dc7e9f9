#pragma once
// PathMover: walks an agent along a found path. It is an animation with one value,
// "absoluteNode" (a Transform of class 4, flag 0x80000), that it recomputes every frame
// from the path and the distance travelled; a controller named "<agent> - Path mover
// controller" plays it and the agent's Mover writes it into the node. The speed is the
// forward motion of the walk animator's forward animation ("relativeNode"), 1 per second
// without one, times mScale. One hangs on an agent's node under the empty name.
//
// Description "PathMover": the Animation base and mpAgent, mpPath, mpController, mbRun,
// mScale, mSpeed, mDistanceAlongPath, mMaxDistanceToTravel. A mover is never copied: its
// path, value and controllers are its own (the description has no copy). mbRun is
// reflected and never read or set. See docs/movement.md. Main thread only.
#include "anim/Animation.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "resource/Handle.h"
#include "scene/WalkBoxes.h"

class Agent;
class Path;
class PathTo;
class PlaybackController;
class WalkAnimator;
template <class T> class SingleValue;
struct Transform;

class PathMover : public Animation, public Periodic {
public:
    PathMover();
    PathMover(const PathMover&) = delete;
    PathMover& operator=(const PathMover&) = delete;
    // Takes its callback off the walk animator, ends the move (SetPath(null)) and lets
    // every reference go.
    ~PathMover() override;

    MetaClassDescription* GetMetaClassDescription() override { return ::GetMetaClassDescription<PathMover>(); }
    void* GetObjectPtr() override { return this; }

    // The agent's mover, made when it has none and made is set; null without a node.
    static PathMover* Get(Agent* agent, bool make);

    // Binds agent (nothing when it is already bound): its animation manager, its walk
    // animator's forward animation and callback, its PathTo module.
    void SetAgent(Agent* agent);
    // Ends any move, then starts one toward goal; the new controller, or null when no move
    // starts (no walk boxes, pathing off, no path or a path of length 0).
    Ptr<PlaybackController> PathTo(const Vector3& goal);
    // Replaces the path. Ending a path adds the distance walked to "Distance Traveled" and
    // stops the controller; with a new path the distance goes to 0, without one the
    // controller is killed and released (everything waiting on it wakes).
    void SetPath(Path* path);
    // The animation whose "relativeNode" sets the speed (null: none); played by a looping
    // controller of its own so that it can be sampled.
    void SetForwardAnimation(Animation* animation);
    // One frame: advances the distance and recomputes the value; ends the move at the end.
    void Update() override;
    // The value: the path's point at the distance, turned toward the direction of travel.
    void UpdateTransform();
    // Whether the controller exists and is active.
    bool IsPathing() const;
    // Path length minus the distance travelled; 0 without a path.
    float GetDistanceRemaining() const;
    Path* GetPath() const { return mpPath; }

    Ptr<Agent> mpAgent; // not counted
    Path* mpPath = nullptr; // owned
    WalkAnimator* mpWalkAnimator = nullptr; // not owned
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpController;
    ::PathTo* mpPathTo = nullptr; // not owned
    bool mbRun = false;
    float mScale = 1.0f;
    float mSpeed = 5.0f;
    float mDistanceAlongPath = 0.0f;
    float mMaxDistanceToTravel = 100000.0f;
    Quaternion mTargetFacing;
    SingleValue<Transform>* mpTransformValue = nullptr; // owned by the animation
    Ptr<PlaybackController> mpForwardController;
    Ptr<AnimationValueInterfaceBase> mpForwardValue;

    GE_META_CLASS("PathMover", 0);
    // Not a stored resource: without this it would inherit Animation's "anm", and the
    // extension look-up could then answer PathMover for an animation file.
    static constexpr const char* kMetaExtension = nullptr;

private:
    void OnForwardAnimation(Animation* animation) { SetForwardAnimation(animation); }
};

// The walk boxes an agent paths on: its "Walk Animator - Walk Boxes" (its own set or a
// parent) when that loads, else its scene's (possibly empty); empty without an agent.
Handle<WalkBoxes> PathAgentWalkBoxes(Agent* agent);
