#pragma once
// The inverse-kinematics face a skeleton instance works with. An IK controller
// (InverseKinematicsBase) drives some bones of one skeleton under one playback controller;
// the solver's view of the skeleton (IKSkeleton) solves all of them at once. The IK classes
// fill both: a controller class derives from InverseKinematicsBase (anim/InverseKinematics.h),
// and the solver is made through the factory set with SetIKSkeletonFactory (none set: no
// skeleton has a solver, so no IK pass runs). See docs/skeleton-instances.md and
// docs/inverse-kinematics.md. Main thread only.
//
// The controller's shared part: its IK values (one IKAnimatedValue per driven bone, listed
// in mAnimation, owned by the object), the skeleton and playback controller it is attached
// to, the chore resource's properties and its solver chain (owned). A chore's mixers never
// hold the values themselves but stand-ins that read them while they live: a new set-up or
// the object's end may delete the values while an earlier play still mixes. Its description
// "InverseKinematicsBase" stores nothing and makes no objects.
#include <cstdint>
#include <memory>
#include <vector>

#include "anim/Animation.h"
#include "anim/BoundResourceProperties.h"
#include "anim/PlaybackController.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "meta/MetaClass.h"

class ChoreAgentInstInterface;
class IKChain;
class IKSkeleton;
class PropertySet;
class SkeletonInstance;
struct AddToChoreContext;

class InverseKinematicsBase : public ListNode<InverseKinematicsBase, 0> {
public:
    InverseKinematicsBase() = default;
    InverseKinematicsBase(const InverseKinematicsBase&) = delete;
    InverseKinematicsBase& operator=(const InverseKinematicsBase&) = delete;
    // Attached: takes its controller's IK off the skeleton first; then deletes values (what
    // mixers still hold of them contributes nothing) and chain and drops its key callbacks.
    virtual ~InverseKinematicsBase();

    // Sets SklNodeData::eIKDriven on the bone of each of its values.
    virtual void MarkBones(SkeletonInstance& skeleton);
    // Before the solve: computes the goal, restarts the chain when the controller's time
    // went back, remembers the time.
    virtual void PreSolve();
    // After the solve: takes each value's bone result from the solver (weight 1).
    virtual void PostSolve(IKSkeleton& solver);
    // After the IK pass: every value's weight back to 0.
    virtual void ClearResults();
    // Leaves the skeleton: OnDetach, drops its key callbacks, the skeleton and the controller.
    virtual void Detach();

    // Computes the goal and hands it to the chain; nothing here.
    virtual void UpdateGoal() {}
    // Drops per-attachment state; nothing here.
    virtual void OnDetach() {}
    // Registers key callbacks, builds values and chain; nothing here.
    virtual void Setup(ChoreAgentInstInterface* /*agentInst*/) {}
    virtual MetaClassDescription* GetMetaClassDescription();
    virtual void* GetObjectPtr() { return this; }

    // Meta operation 3 of both kinds: attaches to the agent's skeleton and controller and
    // sets up; without agent or skeleton only clears values and chain. Answers 1.
    int AddToChore(AddToChoreContext& context);
    // Deletes the values (what a chore's mixers still hold of them then contributes
    // nothing) and the chain.
    void Reset();
    // A new IK value for bone name (class 3, 0x200), listed; the listed one when the name
    // has one already.
    class IKAnimatedValue* AddIKValue(Symbol name);

    SkeletonInstance* GetSkeletonInstance() const { return mpSkeletonInstance; }
    // The bound resource set; null once it has died.
    PropertySet* GetProperties() const { return mResourceProperties.Get(); }
    IKChain* GetChain() const { return mpChain; }
    float GetLastControllerTime() const { return mLastControllerTime; }
    int32_t GetNumIKValues() const { return mAnimation.GetNumValues(); }
    class IKAnimatedValue* GetIKValue(int32_t index) const;

    // The controller whose completion takes this IK controller off its skeleton.
    Ptr<PlaybackController> mpController;

    GE_META_CLASS("InverseKinematicsBase", MetaFlag_NotSerialized);

protected:
    Animation mAnimation; // the IK values, not owned by the list
    SkeletonInstance* mpSkeletonInstance = nullptr; // cleared by Detach before the skeleton goes
    BoundResourceProperties mResourceProperties; // its callbacks bound to this object
    IKChain* mpChain = nullptr;
    float mLastControllerTime = 0.0f;

private:
    std::vector<std::shared_ptr<IKAnimatedValue>> mValues; // the listed values; stand-ins watch them
    // Takes this object's controller's IK off its skeleton.
    void LeaveSkeleton();
    // Hands a stand-in of every value to the chore.
    void HandValuesTo(AddToChoreContext& context);
};

using InverseKinematicsList = IntrusiveList<InverseKinematicsBase, 0>;

// One solved bone's value: before the frame's solve it contributes nothing and asks the
// skeleton to solve; after it, the solved local transform (in the bone's normalised space)
// at the chore's contribution.
class IKAnimatedValue final : public AnimationValueInterfaceBase {
public:
    IKAnimatedValue() = default;
    MetaClassDescription* GetValueType() override;
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;

    InverseKinematicsBase* mpOwner = nullptr;
    Transform mValue;
    float mWeight = 0.0f;
};

class IKChain {
public:
    IKChain() = default;
    IKChain(const IKChain&) = delete;
    IKChain& operator=(const IKChain&) = delete;
    virtual ~IKChain() = default;

    // The goal in the skeleton root node's frame.
    virtual void SetGoal(const Transform& goal) = 0;
    // The chain's bones restart from the current pose at the next solve.
    virtual void MarkDirty() = 0;
};

class IKSkeleton {
public:
    IKSkeleton() = default;
    IKSkeleton(const IKSkeleton&) = delete;
    IKSkeleton& operator=(const IKSkeleton&) = delete;
    virtual ~IKSkeleton() = default;

    // Binds the solver to its skeleton (once, when made).
    virtual void Build(SkeletonInstance& skeleton) = 0;
    // A chain ending at endNode of boneCount bones (the end included), owned by the caller;
    // null when this solver makes none.
    virtual IKChain* CreateChain(Symbol /*endNode*/, int32_t /*boneCount*/, bool /*matchRotation*/) {
        return nullptr;
    }
    // Solves every chain over the skeleton's current bone transforms.
    virtual void Solve(SkeletonInstance& skeleton) = 0;
    // The solved local transform of node; false when the solver has no bone of that name.
    virtual bool GetBoneResult(Symbol /*node*/, Transform& /*out*/) { return false; }
};

// Makes an empty solver; null when it cannot.
using IKSkeletonFactory = IKSkeleton* (*)();
// Null removes the factory.
void SetIKSkeletonFactory(IKSkeletonFactory factory);
IKSkeletonFactory GetIKSkeletonFactory();
