#pragma once
// Parameter group 1 ("object"): the block with the object's render scale and its bone
// matrices, and the handler that uploads them. Bone matrices are kept as their first three
// columns, one float4 row each, in the render frame heap. Main thread only.
#include <cstdint>

#include "core/Matrix4.h"
#include "core/Vector.h"
#include "renderdevice/RenderInstance.h"

class K3GlslEffect;
class SkeletonInstance;
struct K3EffectParameters;

// Bones SetIdentity writes, and the most id 158 holds (its 192 registers).
constexpr int32_t kSkinningDefaultBoneCount = 64;
constexpr int32_t kSkinningMaxUploadBones = 64;

struct SkinningParams : RenderParamBlockHeader {
    Vector3 mRenderScale{1.0f, 1.0f, 1.0f};
    // mBoneCount x 3 rows (frame heap), null when there are none.
    float (*mpBones)[4] = nullptr;
    int32_t mBoneCount = 0;

    // Stores the scale; the key becomes the FNV-1a hash of its three floats' bytes.
    void SetScale(const Vector3& scale);
    // The fills below give the block a fresh key (an object id), so two blocks filled in one
    // frame never share one and each draw uploads its own bones. A failed frame-heap
    // allocation leaves no bones (count 0).
    // The default bone count of identity rows.
    void SetIdentity();
    // Entry i = S(scale) x [local] x J(bone index i) x S(render scale), J the skeleton's
    // current skinning matrix of that joint; J's columns directly with no local matrix and
    // both scales (1, 1, 1) within 1e-8 squared. An index outside the joints (or a skeleton
    // not posed yet) gives that entry identity rows.
    void SetFromSkeleton(SkeletonInstance& skeleton, const int32_t* boneIndices, int32_t count,
                         const Vector3& scale, const Vector3& renderScale, const Matrix4& local, bool hasLocal);
    void SetFromJoints(const Matrix4* joints, int32_t jointCount, const int32_t* boneIndices, int32_t count,
                       const Vector3& scale, const Vector3& renderScale, const Matrix4& local, bool hasLocal);
    // Entry i = S(axis scale) x matrices[i]; the matrices' columns directly when the scale is
    // (1, 1, 1) within 1e-8 squared.
    void SetFromLocalTransforms(const Matrix4* matrices, int32_t count, const Vector3& axisScale);

private:
    bool AllocBones(int32_t count);
};

// The group-1 handler (block and previous are SkinningParams): id 158 gets the bones (at
// most 64) when there are any; id 108 the scale as (x, y, z, 1) when there is no previous
// block or the scale moved by 1e-8 squared or more.
void SetObjectParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                         const void* previous);
