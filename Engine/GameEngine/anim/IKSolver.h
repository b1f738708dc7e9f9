#pragma once
// The engine's inverse-kinematics solver: cyclic coordinate descent with joint limits, each
// sweep followed by one damped least-squares step (with back-tracking), over
// the bones the chains need (the root node's bone and the nodes on the paths from chain
// ends up to it, shared by chains). The bone set is rebuilt lazily, at the next solve after
// a chain was made or deleted. Goals and results are in the skeleton root node's frame;
// results are bone-local. See docs/inverse-kinematics.md. Main thread only.
#include <cstdint>
#include <vector>

#include "anim/InverseKinematicsBase.h"
#include "core/IntrusiveList.h"
#include "core/Quaternion.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "core/Vector.h"

class Skeleton;
struct SklNodeData;
class IKSolverSkeleton;

class IKSolverChain final : public IKChain, public ListNode<IKSolverChain, 0> {
public:
    IKSolverChain(IKSolverSkeleton* owner, Symbol endNode, int32_t boneCount, bool matchRotation)
        : mpOwner(owner), mEndNode(endNode), mBoneCount(boneCount), mbMatchRotation(matchRotation) {}
    // Leaves its skeleton's chains (which then rebuilds) while that skeleton lives.
    ~IKSolverChain() override;

    void SetGoal(const Transform& goal) override { mGoal = goal; }
    void MarkDirty() override { mbDirty = true; }

    IKSolverSkeleton* mpOwner; // null once the skeleton is gone
    Symbol mEndNode;
    int32_t mBoneCount;
    bool mbMatchRotation;
    bool mbDirty = false;
    Transform mGoal;
    // Indices of the chain's bones from start to end, set by the rebuild; empty: no end bone.
    std::vector<int32_t> mBones;
};

class IKSolverSkeleton final : public IKSkeleton {
public:
    static constexpr int32_t kMaxIterations = 10;
    static constexpr float kTolerance = 0.001f;
    static constexpr float kSnapDistanceSquared = 0.00001f;
    // A joint counts as on a line within this sine of the angle seen from the chain's start.
    static constexpr float kOnLineSine = 1e-4f;
    // The turn (radians) that takes a chain stuck on its goal's line off it.
    static constexpr float kOffLineTurn = 0.2f;

    enum JointType : int32_t { eJointHinge = 0, eJointBall = 2 };

    struct Bone {
        Symbol mName;
        int32_t mParent = -1;
        int32_t mJointType = eJointBall;
        Vector3 mHingeAxis{0.0f, 0.0f, 1.0f};
        float mMin[3] = {-3.14159265f, -3.14159265f, -3.14159265f};
        float mMax[3] = {3.14159265f, 3.14159265f, 3.14159265f};
        Transform mBind;
        Transform mRelative;
        Transform mAbsolute;
    };

    IKSolverSkeleton() = default;
    // Clears the owner of every chain still listed (the chains stay their creators').
    ~IKSolverSkeleton() override;

    void Build(SkeletonInstance& skeleton) override { mpSkeletonInstance = &skeleton; }
    IKChain* CreateChain(Symbol endNode, int32_t boneCount, bool matchRotation) override;
    void Solve(SkeletonInstance& skeleton) override;
    bool GetBoneResult(Symbol node, Transform& out) override;

    // Called by a chain leaving.
    void RemoveChain(IKSolverChain* chain);

    const std::vector<Bone>& GetBones() const { return mBones; }
    int32_t FindBone(Symbol name) const;
    bool NeedsRebuild() const { return mbNeedsRebuild; }
    int32_t GetChainCount() const { return mChains.GetCount(); }

private:
    void Rebuild(SkeletonInstance& skeleton);
    int32_t AddBoneForNode(SkeletonInstance& skeleton, const Skeleton* resource, SklNodeData& node, int32_t depth);
    void ComputeAbsolute();
    // One sweep of coordinate descent over chain's bones, end's parent first.
    void Sweep(const IKSolverChain& chain);
    // One damped least-squares step over chain's bones, shortened until the end comes closer.
    void Refine(const IKSolverChain& chain);
    void ApplyLimits(Bone& bone) const;
    // The squared distance from chain's end to its goal (absolute transforms current).
    float GapSquared(const IKSolverChain& chain) const;
    // The goal at least as far from the chain's start as the chain is long.
    bool OutOfReach(const IKSolverChain& chain) const;
    // Turns each joint of chain, start first, so that the next one lies toward the goal.
    void Straighten(const IKSolverChain& chain);
    // Every joint of chain (of two bones or more) on the line from its start to the goal:
    // with the goal in reach no single turn helps there, though the chain could bend or
    // unfold.
    bool OnGoalLine(const IKSolverChain& chain) const;
    // Turns the first joint (from the start) that its limits let move off the goal's line.
    void TurnOffLine(const IKSolverChain& chain);

    struct Unstuck {
        IKSolverChain* mpChain;
        float mGapSquared;                  // the smallest gap at which it was turned
        std::vector<Quaternion> mRotations; // its bones' rotations then
    };

    SkeletonInstance* mpSkeletonInstance = nullptr;
    IntrusiveList<IKSolverChain, 0> mChains;
    std::vector<Bone> mBones; // parents before children; bone 0 is the root node's
    bool mbNeedsRebuild = false;
};

// The factory InstallAnimSceneHooks installs.
IKSkeleton* CreateIKSolverSkeleton();
