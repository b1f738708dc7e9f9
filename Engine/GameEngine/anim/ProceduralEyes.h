#pragma once
// ProceduralEyes: an animation of three Transform values that turn an agent's eyes toward
// the camera of the first visible scene (the world origin without one), within 40° of yaw,
// 35° up and 20° down, measured in the rest frame of the node the second value names. It
// has no settings and stores nothing. The first two values weigh ten times the chore's
// contribution (at most 1); the third a fixed 0.1.
//
// The values carry no names of their own, so as made they reach no node; whoever names them
// chooses the nodes (the second one's being the reference frame). See docs/procedural-look-at.md.
// Main thread only.
#include "anim/Animation.h"
#include "anim/AnimationValueInterface.h"
#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/WeakPtr.h"
#include "meta/MetaClass.h"

class Agent;
class ProceduralEyes;

class Procedural_Eyes_Value final : public AnimatedValueInterface<Transform> {
public:
    // Writes the rotation only: translation weight 0, rotation weight w x contribution with
    // w = min(10 x contribution, 1) when ramped, else mFixedWeight.
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    // Reports the look-at value's description; code that must tell a look-at value apart
    // tests the object's own type, never this.
    MetaClassDescription* GetMetaClassDescription() override;

    bool mbRampWeight = true;
    float mFixedWeight = 0.0f; // given 0.1 when the owner starts on a chore agent
    ProceduralEyes* mpOwner = nullptr;
};

class ProceduralEyes : public Animation {
public:
    // Length 1; the three values listed (members of the eyes, never released by the list).
    ProceduralEyes();
    ~ProceduralEyes() override;

    MetaClassDescription* GetMetaClassDescription() override { return ::GetMetaClassDescription<ProceduralEyes>(); }
    void* GetObjectPtr() override { return this; }

    // Meta operation 3: binds to the chore agent instance's agent, gives the third value its
    // fixed weight and hands the three values over. Answers 1.
    int AddToChore(AddToChoreContext& context);
    // The rotation toward the camera in the reference node's rest frame; the identity
    // without agent, skeleton instance or reference node.
    Quaternion ComputeEyeRotation();

    Procedural_Eyes_Value& GetEyeValue(int index) { return mEyeValues[index]; }

    GE_META_CLASS("ProceduralEyes", 0);
    // No file of their own: "anm" (inherited otherwise) keeps naming animations.
    static constexpr const char* kMetaExtension = nullptr;

    WeakPtr<Agent> mpAgent;
    float mFixedWeight = 0.1f;
    float mMaxYaw = 0.6981317f;
    float mMaxPitchUp = 0.6108652f;
    float mMaxPitchDown = 0.3490659f;

private:
    Procedural_Eyes_Value mEyeValues[3];
};
