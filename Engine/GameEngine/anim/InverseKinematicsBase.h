#pragma once
// The inverse-kinematics face a skeleton instance works with. An IK controller
// (InverseKinematicsBase) drives some bones of one skeleton under one playback controller;
// the solver's view of the skeleton (IKSkeleton) solves all of them at once. The IK classes
// fill both: a controller class derives from InverseKinematicsBase, and the solver is made
// through the factory set with SetIKSkeletonFactory (none set: no skeleton has a solver,
// so no IK pass runs). See docs/skeleton-instances.md. Main thread only.
#include "anim/PlaybackController.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"

class IKSkeleton;
class SkeletonInstance;

class InverseKinematicsBase : public ListNode<InverseKinematicsBase, 0> {
public:
    InverseKinematicsBase() = default;
    InverseKinematicsBase(const InverseKinematicsBase&) = delete;
    InverseKinematicsBase& operator=(const InverseKinematicsBase&) = delete;
    virtual ~InverseKinematicsBase() = default;

    // Sets SklNodeData::eIKDriven on the bone of each of its values.
    virtual void MarkBones(SkeletonInstance& skeleton) = 0;
    // Before the solve: computes the goal (and resets the chain when time went back).
    virtual void PreSolve() = 0;
    // After the solve: takes each value's bone result from the solver.
    virtual void PostSolve(IKSkeleton& solver) = 0;
    // After the IK pass: forgets the results.
    virtual void ClearResults() = 0;
    // Leaves the skeleton: resets, drops its key callbacks, the skeleton and the controller.
    virtual void Detach() = 0;

    // The controller whose completion takes this IK controller off its skeleton.
    Ptr<PlaybackController> mpController;
};

using InverseKinematicsList = IntrusiveList<InverseKinematicsBase, 0>;

class IKSkeleton {
public:
    IKSkeleton() = default;
    IKSkeleton(const IKSkeleton&) = delete;
    IKSkeleton& operator=(const IKSkeleton&) = delete;
    virtual ~IKSkeleton() = default;

    // Builds the solver's view from the skeleton's bones (once, when made).
    virtual void Build(SkeletonInstance& skeleton) = 0;
    // Solves every chain over the skeleton's current bone transforms.
    virtual void Solve(SkeletonInstance& skeleton) = 0;
};

// Makes an empty solver; null when it cannot.
using IKSkeletonFactory = IKSkeleton* (*)();
// Null removes the factory.
void SetIKSkeletonFactory(IKSkeletonFactory factory);
IKSkeletonFactory GetIKSkeletonFactory();
