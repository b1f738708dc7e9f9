#pragma once
// SklNodeData: one joint of a skeleton instance: its scene-graph node and the joint's pose
// state, which animation fills. A copy is a fresh joint (its own node, default pose);
// assignment, used when array elements move, copies only the pose state and leaves each
// side its node.
//
// Animation blends a joint's values in a normalised space: a translation t there is the
// local translation mScaleRotation . (mScale (x) t). A homogenous joint (eHomogenous) takes
// unit bone directions (scale = the bone length, rotation = the skeleton's scale rotation);
// a non-homogenous one (eNonHomogenous) takes translations scaled per axis (rotation
// identity). The first value that reaches a joint chooses its mode.
//
// Each joint starts on a cache line (256 bytes, four lines): the node's first line holds
// only what set-up and look-ups read, so posing a skeleton touches three lines a joint.
//
// Description "SklNodeData", flags 0, one member mNode. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "scene/Node.h"

struct alignas(64) SklNodeData {
    enum Flag : uint32_t {
        eBlendFromCache = 0x2,  // the rotation blend starts from mCachedPose, else from the identity
        eNonHomogenous = 0x4,
        eHomogenous = 0x8,
        eIKDriven = 0x10,       // posed by inverse kinematics
        kModeMask = eNonHomogenous | eHomogenous,
    };

    SklNodeData() = default;
    SklNodeData(const SklNodeData&) : SklNodeData() {}
    SklNodeData& operator=(const SklNodeData& o);

    // Chooses the joint's mode once. A joint whose mode is set answers whether the request
    // matches it; a mismatch records the engine's last error 2 (no text) and changes
    // nothing. Otherwise the mode bit is set (non-homogenous also takes scale and the
    // identity scale rotation) and the cached pose becomes the local transform in the new
    // normalised space. A zero scale component gives a cached translation of 0 on that
    // axis (a new extra node has scale 0).
    bool SetHomogenousMode(bool homogenous, const Vector3& scale);

    // Blends the cached pose toward sample: the translation by translationWeight; the
    // rotation by rotationWeight from the cached rotation (eBlendFromCache) or the
    // identity, the short way, normalised; a weight above 0.999999 takes the sample's
    // rotation. The blend becomes the cached pose unless the joint is IK-driven and this
    // is not the IK pass; the IK pass leaves joints that are not IK-driven alone. The local
    // transform takes the blend out of normalised space and the node's world transform
    // goes stale (listeners and children told once).
    void ApplySample(const Transform& sample, float translationWeight, float rotationWeight, bool ikPass);
    // ApplySample with additive composed on top after the cache is written: rotation
    // Q . additive.rot, translation T + Q . additive.trans.
    void ApplySampleAdditive(const Transform& sample, const Transform& additive, float translationWeight,
                             float rotationWeight, bool ikPass);

    // t divided per axis by scale; an axis of scale 0 gives 0.
    static Vector3 DivideByScale(const Vector3& t, const Vector3& scale);

    Node mNode;
    Transform mCachedPose;      // the last blended local pose, in normalised space
    Transform mRestXform;       // the bind pose in skeleton space
    Vector3 mScale{0.0f, 0.0f, 0.0f};
    Quaternion mScaleRotation;
    uint32_t mFlags = 0;

    // The first byte of a joint that a frame reads (the node's lines before it stay cold).
    static constexpr size_t kFirstHotByte = 64;

    // Asks for the lines posing reads and writes, ahead of the writes. In a room of many
    // agents a skeleton's joints are cold when its turn comes; asked for while its pose
    // mixes, they arrive before the pose is applied.
    void PrefetchPose() const {
        const char* hot = reinterpret_cast<const char*>(this) + kFirstHotByte;
        __builtin_prefetch(hot, 1);
        __builtin_prefetch(hot + 64, 1);
        __builtin_prefetch(hot + 128, 1);
    }

    GE_META_CLASS("SklNodeData", 0);

private:
    // Steps shared by both samples: false when the pass leaves the joint alone.
    bool Blend(const Transform& sample, float translationWeight, float rotationWeight, bool ikPass,
               Quaternion& rot, Vector3& trans);
    void SetLocal(const Quaternion& rot, const Vector3& trans);
};

static_assert(sizeof(SklNodeData) == SklNodeData::kFirstHotByte + 3 * 64, "PrefetchPose asks for three lines");
