#pragma once
// SklNodeData: one joint of a skeleton instance: its scene-graph node and the joint's pose
// state, which animation fills. A copy is a fresh joint (its own node, default pose);
// assignment, used when array elements move, copies only the pose state and leaves each
// side its node.
//
// Description "SklNodeData", flags 0, one member mNode.
#include <cstdint>

#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "scene/Node.h"

struct SklNodeData {
    SklNodeData() = default;
    SklNodeData(const SklNodeData&) : SklNodeData() {}
    SklNodeData& operator=(const SklNodeData& o);

    Node mNode;
    Transform mCachedPose;      // the last blended local pose
    Transform mRestXform;       // the bind pose in skeleton space
    Vector3 mScale{0.0f, 0.0f, 0.0f};
    Quaternion mScaleRotation;
    uint32_t mFlags = 0;

    GE_META_CLASS("SklNodeData", 0);
};
