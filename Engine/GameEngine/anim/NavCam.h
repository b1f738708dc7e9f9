#pragma once
// NavCam: the navigation camera, the agent module that moves a camera agent by itself. It
// looks at a target agent, orbits it, follows a camera animation at the time that frames
// the target best, plays one at a set time, takes the scene's start placement, or stands at
// a distance from the target toward a reference agent. 22 keys of the camera agent
// configure it; their defaults live in "module_nav_cam.prop".
//
// A NavCam is an Animation with two values of its own, "absoluteNode" (SingleValue<Transform>)
// and "Field of View" (SingleContributionValue<float>); an internal controller at priority
// -1000 applies it to the camera agent through the agent's AnimationManager, so chores and
// animations driving the same values win. The per-frame step (NavCamUpdate.cpp) rewrites the
// two values; the animation source and the best-framing search are in NavCamSource.cpp.
//
// Every NavCam made by the default constructor joins NavCamList at its end and leaves it when
// it dies. A copy (the description's CopyConstruct) takes the settings and makes its own two
// values from the source's, but holds no controller, no key callbacks and no borrowed
// animation, and stays out of the list (docs/navcam.md).
//
// Description "NavCam" (New/Delete through the "NavCam" pool). Main thread only.
#include <cstddef>
#include <cstdint>

#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/SingleContributionValue.h"
#include "anim/SingleValue.h"
#include "core/IntrusiveList.h"
#include "core/Polar.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector.h"
#include "core/WeakPtr.h"
#include "meta/DCArray.h"
#include "meta/EnumBase.h"
#include "meta/ObjOwner.h"

class Agent;
class BlockPool;
class Camera;
class PlaybackController;
class ResourceConcreteLocation;
class PropertySet;

class NavCam : public Animation, public ObjOwner, public ListNode<NavCam, 0> {
public:
    using List = IntrusiveList<NavCam, 0>;

    enum Mode : int32_t {
        eNone = 1,
        eLookAt = 2,
        eOrbit = 3,
        eAnimation_Track = 4,
        eAnimation_Time = 5,
        eAnimation_Pos_ProceduralLookAt = 6,
        eScenePosition = 7,
        eDynamicConversationCamera = 8,
    };
    // The stored and keyed form of a mode (description "NavCam::EnumMode").
    struct EnumMode : EnumBase {
        int32_t mVal = eLookAt;
        EnumMode() = default;
        EnumMode(int32_t value) : mVal(value) {}
        operator int32_t() const { return mVal; }
        GE_META_CLASS("NavCam::EnumMode", 0);
    };

    enum OrbitFlag : uint32_t {
        eOrbitMinReceived = 0x1,
        eOrbitMaxReceived = 0x2,
        eOrbitPosApplied = 0x4,
    };

    // The values of the field table, the two own values made ("absoluteNode" class 4,
    // "Field of View" class 5 with 0x100000 and contribution 0), appended to NavCamList.
    NavCam();
    // See the header comment: settings and own values, no registrations.
    NavCam(const NavCam& other);
    NavCam& operator=(const NavCam&) = delete;
    // Drops the animation source, unbinds (kills the controller, removes the callbacks),
    // leaves NavCamList; the bases delete the attachments and the own values.
    ~NavCam() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    static BlockPool& GetPool();

    MetaClassDescription* GetMetaClassDescription() override { return ::GetMetaClassDescription<NavCam>(); }

    // ---- the module

    // The 22 keys with their defaults merged into "module_nav_cam.prop" of location (made when
    // missing; an existing file keeps its values). False when it cannot be written.
    static bool InitModuleProperties(const Ptr<ResourceConcreteLocation>& location);
    // Module attach: an agent whose chain holds moduleFile and "module_camera.prop" gets a
    // Mover (through AgentMovers), an AnimationManager and a NavCam bound to it on its root
    // node (empty name).
    static void AttachModule(Agent* agent, const Handle<PropertySet>& moduleFile);
    // Fills the attach slot and the defaults writer (AgentModules.h).
    static void RegisterModule();
    // Writes the 22 keys with their defaults into set.
    static void MakeModuleDefaults(PropertySet& set);

    // ---- binding and commands

    // Binds to agent (null: unbinds). Clears the orbit flags, kills the old controller,
    // removes the old agent's callbacks; then takes the agent's camera, makes the internal
    // controller, registers the 22 callbacks, runs them once and applies the NavCam to the
    // agent's AnimationManager.
    void SetAgent(Agent* agent);
    // The camera on the agent's root node, else the target's scene camera, else null.
    Camera* GetCamera() const;
    // mHFOVScale x mHFOV of camera, in degrees; 0 without one.
    static float CameraFieldOfView(const Camera* camera);
    // mbResetPending := now; with now, one step at once (without a camera only the mark).
    void Settle(bool now);
    // Every NavCam jumps at its next step; the render delay is raised to at least 1.
    static void ResetAll();
    static List& GetList();

    // ---- the step (NavCamUpdate.cpp)

    // The per-frame pass over NavCamList.
    static void UpdateAll();
    // One step of this NavCam.
    void Update();

    // ---- the animation source (NavCamSource.cpp)

    void SetAnimation(AnimOrChore source);
    // The animation time that frames targetPos best, clamped to the min and max times; 0
    // without a target agent, animation or its "absoluteNode" value.
    float FindBestTrackTime(const Vector3& targetPos);

    // ---- key callbacks
    void SetModeKey(const EnumMode& mode);
    void SetHomePositionKey(const Vector3& value);
    void SetTriggerHorizontalKey(float value);
    void SetTriggerVerticalKey(float value);
    void SetTargetAgentKey(const String& name);
    void SetTargetAgentNodeKey(const String& name);
    void SetTargetOffsetKey(const Vector3& value);
    void SetOrbitOffsetKey(const Polar& value);
    void SetOrbitMinKey(const Polar& value);
    void SetOrbitMaxKey(const Polar& value);
    void SetAnimationKey(const AnimOrChore& value);
    void SetAnimationTimeKey(float value);
    void SetAnimationMinTimeKey(float value);
    void SetAnimationMaxTimeKey(float value);
    void SetDampenKey(float value);
    void SetLockedKey(bool value);
    void SetInterestingAgentsKey(const DCArray<String>& value);
    void SetResetOnActivateKey(bool value);
    void SetOrbitRelativeKey(bool value);
    void SetConversationReferenceKey(const String& name);
    void SetConversationDistanceKey(float value);
    void SetAlwaysActiveKey(bool value);

    // ---- state (the field table)
    Ptr<Agent> mpAgent;
    int32_t mMode = eLookAt;
    Vector3 mHomePos;
    bool mbTargetResolved = false;
    String mTargetAgentName;
    String mTargetNodeName;
    WeakPtr<Agent> mpTarget;
    Vector3 mTargetOffset;
    Camera* mpCamera = nullptr; // borrowed
    Ptr<PlaybackController> mpController;
    SingleValue<Transform>* mpTransformValue = nullptr; // owned by the value list
    SingleContributionValue<float>* mpFOVValue = nullptr; // owned by the value list
    DCArray<String> mInterestingAgents;
    bool mbAlwaysActive = false;
    bool mbResetOnActivate = true;
    bool mbResetPending = true;
    bool mbMoving = false;
    AnimOrChore mhNavCamAnim;
    Animation* mpNavAnimation = nullptr; // borrowed: a resource's, or the chore instance's
    float mAnimationTime = 0.0f;
    float mAnimationMinTime = 0.0f;
    float mAnimationMaxTime = 1000.0f;
    AnimationValueInterfaceBase* mpAnimTransformValue = nullptr; // borrowed
    AnimationValueInterfaceBase* mpAnimFOVValue = nullptr;       // borrowed
    float mHorizontalTriggerPercentage = 0.25f;
    float mVerticalTriggerPercentage = 0.25f;
    float mDampenValue = 5.0f;
    bool mbLocked = false;
    float mMinMoveAmount = 0.1f;
    float mMinRotateAmount = 1.5f;
    Polar mOrbitPos{1.0f, 0.0f, 0.0f};
    Polar mOrbitMax{1.0f, 0.0f, 0.0f};
    Polar mOrbitMin{1.0f, 0.0f, 0.0f};
    bool mbOrbitRelative = false;
    String mDynamicConversationReferenceAgent;
    float mDynamicConversationDistance = 0.0f;
    uint32_t mOrbitFlags = 0;
    Polar mPendingOrbitPos{1.0f, 0.0f, 0.0f};

    GE_META_CLASS("NavCam", 0);
    // Not a stored resource: without this it would inherit Animation's "anm", and the
    // extension look-up could then answer NavCam for an animation file.
    static constexpr const char* kMetaExtension = nullptr;

private:
    // The agent whose property set holds the callbacks (the bound agent).
    PropertySet* AgentProperties() const;
    void MakeOwnValues(const Transform& transform, float fov, float contribution);
    // Orbit offset clamped per component to [mOrbitMin, mOrbitMax].
    Polar ClampOrbit(const Polar& value) const;
    // The orbit goal of the target's root node R (NavCamUpdate.cpp).
    Vector3 OrbitGoal(Agent* target) const;
};

// The 22 key names.
namespace NavCamKey {
extern const Symbol kMode, kHomePosition, kTriggerHorizontal, kTriggerVertical, kTargetAgent, kTargetAgentNode,
    kTargetOffset, kOrbitOffset, kOrbitMin, kOrbitMax, kAnimation, kAnimationTime, kAnimationMinTime,
    kAnimationMaxTime, kDampen, kLocked, kInterestingAgents, kResetOnActivate, kOrbitRelative,
    kConversationReference, kConversationDistance, kAlwaysActive;
} // namespace NavCamKey

// PropertySet::SetKeyValue<NavCam::EnumMode>: unless createIfAbsent, nothing when the set and
// its parents lack the key; otherwise the key found or made and the mode stored.
void SetNavCamModeKey(PropertySet& set, Symbol key, const NavCam::EnumMode* value, bool createIfAbsent);
