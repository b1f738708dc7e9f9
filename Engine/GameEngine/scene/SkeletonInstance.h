#pragma once
// SkeletonInstance: the posed skeleton of one agent, attached to the agent's node
// (ObjOwner::GetObjData<SkeletonInstance>). It locks its Skeleton resource while it holds
// it and keeps one SklNodeData per skeleton entry, hung under mpRootNode; animation
// (anim/SkeletonInstanceAnim.h) builds, fills and poses it.
//
// What animation adds (pose mixer, extra nodes, IK controllers and solver, skinning
// matrices) is one OwnedPose object that animation derives; its destructor is the hook
// through which this record tears them down, first of all.
//
// A copy is another instance (weak pointers to the source stay with the source) with the
// same agent, one more reference on the root node, one more reference and lock on the
// skeleton's record, as many fresh joints (same count and capacity; none when the heap
// refuses the block), the IK-pending flag and update frame copied, and no owned pose
// object: that belongs to the instance that made it, so destroying both frees each part
// once.
//
// Description "SkeletonInstance", flags 0, members mpAgent (never stored), mhSkeleton,
// mNodes; operations 54 (preloads mhSkeleton's record with the float priority given) and
// 62 (inserts mhSkeleton's record, when set, into the Set<HandleObjectInfo*> given), both
// answering 1. Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/WeakPointerID.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "scene/Node.h"
#include "scene/Skeleton.h"
#include "scene/SklNodeData.h"

class Agent;

class SkeletonInstance : public WeakPointerID {
public:
    // Pose data an instance makes and owns (animation derives its own); deleted with the
    // instance that made it.
    class OwnedPose {
    public:
        virtual ~OwnedPose() = default;
    };

    // No agent, root node, skeleton or joints; update frame -1.
    SkeletonInstance() = default;
    SkeletonInstance(const SkeletonInstance& other);
    SkeletonInstance& operator=(const SkeletonInstance&) = delete;
    // Deletes the owned pose object, removes the agent's key callbacks bound to this
    // instance, then gives back the joints, the skeleton lock and the root node.
    ~SkeletonInstance() override;

    Ptr<Agent> mpAgent; // not counted
    Ptr<Node> mpRootNode;
    HandleLock<Skeleton> mhSkeleton;
    DCArray<SklNodeData> mNodes;
    OwnedPose* mpOwnedPose = nullptr;
    bool mbIKPending = false; // set by IK values without a result; cleared by the update
    int32_t mLastUpdateFrame = -1;

    GE_META_CLASS("SkeletonInstance", 0);
};
