#pragma once
// AnimationManager: binds the values of animations to the parts of one agent that consume
// them, each under the controller that plays it, and keeps the set of those controllers.
// Skeleton values (classes 3, 8) go to the agent's skeleton, node values (4) to its mover,
// mesh values (16 to 31, 64 to 96) to its mesh render object, style values (0x1000) to its
// style module (the mover reached through AgentMovers, the others through
// AnimationTargets), and property values (5) to one record per key of its runtime or
// transient property set, which the manager mixes and writes once per frame (Update with
// bit 8).
//
// One manager hangs on an agent's node under the empty name
// (ObjOwner::GetObjData<AnimationManager>); whoever obtains it sets mpAgent. Every
// constructed manager is appended to the global list, which UpdateAll walks; destruction
// unlinks it, stops and kills every bound controller (StopAll) and deletes the property
// records. Destroying the agent's node therefore stops everything the manager bound.
//
// A copy has the source's agent, names, controllers (one more reference on each) and
// mbLogsEvents, but fresh links and no property records: it is in no list, so its death
// cannot unlink the source or damage the list.
//
// Description "AnimationManager", flags 0, members mpAgent (never stored), mpControllers,
// mbLogsEvents. See docs/animation-manager.md. Main thread only.
#include <cstdint>
#include <map>

#include "anim/ControllerSet.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"

class Agent;
class Animation;
class AnimatedPropertyValue;
class AnimationValueInterfaceBase;
class RenderObject_Mesh;
class PlaybackController;

class AnimationManager : public ListNode<AnimationManager, 0> {
public:
    using List = IntrusiveList<AnimationManager, 0>;
    using PropertyRecords = std::map<Symbol, AnimatedPropertyValue*>;

    // Target mask bits of ApplyAnimation and Update.
    enum Target : uint32_t {
        eTargetSkeleton = 0x1,
        eTargetMover = 0x2,
        eTargetMesh = 0x4,
        eTargetProperties = 0x8,
    };
    static constexpr uint32_t kAllTargets = 0xFFFFFFFFu;
    // The frame's pass: every bit but the skeleton's (skeletons pose when first asked).
    static constexpr uint32_t kFrameTargets = kAllTargets & ~uint32_t(eTargetSkeleton);
    // Class numbers (the high byte of a value's flags, read as a signed byte).
    static constexpr int kClassBoneTransform = 3;
    static constexpr int kClassNode = 4;
    static constexpr int kClassProperty = 5;
    static constexpr int kClassSkeletonPose = 8;

    AnimationManager();
    AnimationManager(const AnimationManager& other);
    AnimationManager& operator=(const AnimationManager&) = delete;
    ~AnimationManager();

    // The managers in order of construction.
    static List& GetList();

    // Binds every value of animation to the targets mask names, under controller (see the
    // class comment and docs/animation-manager.md). The controller takes the agent's scene
    // when it has none, is held once in the set, keeps the animation's record locked and
    // tells the manager when it completes. Nothing without an agent, controller or
    // animation.
    void ApplyAnimation(PlaybackController* controller, Animation* animation, uint32_t mask);
    // Stops and kills every bound controller; gives up once more than 10 rounds left the
    // set as large as before (a controller that does not leave it).
    void StopAll();
    // The first bound controller named name, or null.
    PlaybackController* FindController(Symbol name) const;
    // Bit 1: the skeleton poses (not while the agent is hidden); bit 4: the mesh render
    // object applies its values; bit 8: the property records are mixed and written.
    void Update(uint32_t mask);
    // Update under the name the agent and camera code use: bring the agent up to date now.
    void ApplyNow(uint32_t mask) { Update(mask); }
    // Update on every manager in list order.
    static void UpdateAll(uint32_t mask);
    // The completion callback on every bound controller: the controller leaves the set
    // and every target, transient keys without values left are removed, and the callback
    // removes itself.
    void OnControllerComplete(PlaybackController* controller);

    const PropertyRecords& GetRuntimeRecords() const { return mRuntimeRecords; }
    const PropertyRecords& GetTransientRecords() const { return mTransientRecords; }

    Ptr<Agent> mpAgent; // not counted
    // Names of no use to the manager itself.
    Set<String> mNames;
    ControllerSet mpControllers;
    bool mbLogsEvents = false;

    GE_META_CLASS("AnimationManager", 0);

private:
    void BindProperty(PlaybackController* controller, AnimationValueInterfaceBase* value, RenderObject_Mesh* mesh);
    void UpdateRecords(PropertyRecords& records, bool transient);
    void DeleteRecords(PropertyRecords& records);

    PropertyRecords mRuntimeRecords;
    PropertyRecords mTransientRecords;
};
