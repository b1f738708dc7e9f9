#include "render/ObjectParameters.h"

#include <cstring>

#include "anim/SkeletonInstanceAnim.h"
#include "core/ObjectId.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/RenderFrameHeap.h"

namespace {

constexpr int32_t kObjectScaleId = 108;
constexpr int32_t kObjectBonesId = 158;

float ObjectDistanceSquared(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool ObjectIsUnitScale(const Vector3& s) { return ObjectDistanceSquared(s, Vector3(1, 1, 1)) < 1e-8f; }

Matrix4 ObjectScaling(const Vector3& s) {
    Matrix4 m;
    MatrixScalingXYZ(m, s.x, s.y, s.z);
    return m;
}

// The first three columns of m as three rows.
void ObjectStoreColumns(float (*rows)[4], const Matrix4& m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) rows[c][r] = m.m[r][c];
}

} // namespace

void SkinningParams::SetScale(const Vector3& scale) {
    mRenderScale = scale;
    const float values[3] = {scale.x, scale.y, scale.z};
    unsigned char bytes[sizeof values];
    std::memcpy(bytes, values, sizeof values);
    uint32_t h = 0x811C9DC5u;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 16777619u;
    }
    mKey = h;
}

bool SkinningParams::AllocBones(int32_t count) {
    mKey = NewObjectId();
    mpBones = nullptr;
    mBoneCount = 0;
    if (count <= 0) return false;
    auto* rows = static_cast<float(*)[4]>(GetRenderFrameHeap().Alloc(sizeof(float[4]) * 3 * size_t(count), 16));
    if (!rows) {
        NoteRenderFrameHeapFailure();
        return false;
    }
    mpBones = rows;
    mBoneCount = count;
    return true;
}

void SkinningParams::SetIdentity() {
    if (!AllocBones(kSkinningDefaultBoneCount)) return;
    for (int32_t i = 0; i < mBoneCount; ++i) ObjectStoreColumns(mpBones + 3 * i, Matrix4());
}

void SkinningParams::SetFromSkeleton(SkeletonInstance& skeleton, const int32_t* boneIndices, int32_t count,
                                     const Vector3& scale, const Vector3& renderScale, const Matrix4& local,
                                     bool hasLocal) {
    const SkeletonAnimData* data = SkeletonInstanceAnim::GetAnimData(skeleton, false);
    const Matrix4* joints = data ? data->mpSkinning.get() : nullptr;
    SetFromJoints(joints, joints ? data->mSkinningCount : 0, boneIndices, count, scale, renderScale, local, hasLocal);
}

void SkinningParams::SetFromJoints(const Matrix4* joints, int32_t jointCount, const int32_t* boneIndices,
                                   int32_t count, const Vector3& scale, const Vector3& renderScale,
                                   const Matrix4& local, bool hasLocal) {
    if (!boneIndices || !AllocBones(count)) return;
    const bool direct = !hasLocal && ObjectIsUnitScale(scale) && ObjectIsUnitScale(renderScale);
    const Matrix4 before = hasLocal ? ObjectScaling(scale) * local : ObjectScaling(scale);
    const Matrix4 after = ObjectScaling(renderScale);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = boneIndices[i];
        // Indices come from mesh files: one outside the joints gets identity rows.
        const Matrix4 joint = joints && k >= 0 && k < jointCount ? joints[k] : Matrix4();
        ObjectStoreColumns(mpBones + 3 * i, direct ? joint : before * joint * after);
    }
}

void SkinningParams::SetFromLocalTransforms(const Matrix4* matrices, int32_t count, const Vector3& axisScale) {
    if (!matrices || !AllocBones(count)) return;
    const bool direct = ObjectIsUnitScale(axisScale);
    const Matrix4 scaling = ObjectScaling(axisScale);
    for (int32_t i = 0; i < count; ++i)
        ObjectStoreColumns(mpBones + 3 * i, direct ? matrices[i] : scaling * matrices[i]);
}

void SetObjectParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                         const void* previous) {
    const auto* p = static_cast<const SkinningParams*>(static_cast<const RenderParamBlockHeader*>(block));
    const auto* prev = static_cast<const SkinningParams*>(static_cast<const RenderParamBlockHeader*>(previous));
    if (!p) return;
    if (p->mBoneCount > 0 && p->mpBones && used.Contains(kObjectBonesId)) {
        const int32_t bones = p->mBoneCount < kSkinningMaxUploadBones ? p->mBoneCount : kSkinningMaxUploadBones;
        effect.SetVectorArrayParameter(kObjectBonesId, bones * 3, p->mpBones);
    }
    if (used.Contains(kObjectScaleId) &&
        (!prev || ObjectDistanceSquared(p->mRenderScale, prev->mRenderScale) >= 1e-8f)) {
        const float v[4] = {p->mRenderScale.x, p->mRenderScale.y, p->mRenderScale.z, 1.0f};
        effect.SetVectorParameter(kObjectScaleId, v);
    }
}
