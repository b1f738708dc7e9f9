#pragma once
// The consumers of an agent's animated values that the animation manager reaches through
// one interface: the skeleton, the mesh render object's two value families and the style
// module; the mover is reached through AgentMovers. The skeleton is this folder's own: the
// base poses the real instance (SkeletonInstanceAnim). For the consumers built elsewhere the base answers as the engine
// does before they exist: it takes nothing and does nothing; the folder that builds one
// derives from the interface and installs its object at start-up (tests install recording
// ones). Only the manager calls it. Main thread only.
#include "core/Ptr.h"

class Agent;
class Animation;
class AnimationValueInterfaceBase;
class PlaybackController;
class RenderObject_Mesh;
class SkeletonInstance;
class Style;

class AnimationTargets {
public:
    virtual ~AnimationTargets() = default;

    // ---- skeleton (classes 3 and 8)
    // Takes a value under controller; false when it took nothing.
    virtual bool SkeletonAddValue(SkeletonInstance& skeleton, PlaybackController& controller,
                                  AnimationValueInterfaceBase& value);
    virtual void SkeletonRemoveValues(SkeletonInstance& skeleton, PlaybackController& controller);
    // Recomputes the pose from the skeleton's values.
    virtual void SkeletonUpdate(SkeletonInstance& skeleton);

    // ---- mesh render object (family 1: classes 16 to 31, family 2: classes 64 to 96)
    virtual bool MeshAddValue(RenderObject_Mesh& /*mesh*/, int /*family*/, PlaybackController& /*controller*/,
                              AnimationValueInterfaceBase& /*value*/) {
        return false;
    }
    virtual void MeshRemoveValues(RenderObject_Mesh& /*mesh*/, PlaybackController& /*controller*/) {}
    // Completes the object's set-up on agent (it may add property keys the agent lacked).
    virtual void MeshCompleteSetup(RenderObject_Mesh& /*mesh*/, Agent& /*agent*/) {}
    // Applies the object's animated values.
    virtual void MeshApplyValues(RenderObject_Mesh& /*mesh*/) {}

    // ---- style module (values with 0x1000)
    // The agent's style module, never created here; null when it has none.
    virtual Style* FindStyleModule(Agent& /*agent*/) { return nullptr; }
    virtual void StyleAddValue(Style& /*style*/, PlaybackController& /*controller*/,
                               AnimationValueInterfaceBase& /*value*/) {}
    virtual void StyleRemoveValues(Style& /*style*/, PlaybackController& /*controller*/) {}
};

// Installs targets (null: the base again). The caller keeps ownership.
void SetAnimationTargets(AnimationTargets* targets);
AnimationTargets& GetAnimationTargets();
