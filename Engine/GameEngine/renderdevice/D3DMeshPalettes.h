#pragma once
// The plain records of a mesh's bone palettes and skinning: values copied and assigned
// member by member, nothing to release, no operations of their own, each stored member by
// member (as an array element without a block of its own):
//   D3DMesh::PaletteEntry         mBoneName, mBoundingBox, mBoundingSphere, mNumVerts   56 bytes
//   D3DMesh::LocalTransformEntry  mTransform, mCameraFacingType                          36 bytes
//   D3DMesh::BoneEntry            mBoneName, mTextureIndex                               12 bytes
//   D3DMesh::SkinningEntry        mNumVerts, mBoneCount, mTextureIndex, mBoneIndex       24 bytes
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Sphere.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "meta/MetaClass.h"
#include "meta/SArray.h"

struct D3DMeshPaletteEntry {
    Symbol mBoneName;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    int32_t mNumVerts = 0;

    GE_META_CLASS("D3DMesh::PaletteEntry", 0);
};

// A new entry is the identity placement facing no camera (-1).
struct D3DMeshLocalTransformEntry {
    Transform mTransform;
    int32_t mCameraFacingType = -1;

    GE_META_CLASS("D3DMesh::LocalTransformEntry", 0);
};

struct D3DMeshBoneEntry {
    Symbol mBoneName;
    uint32_t mTextureIndex = 0;

    GE_META_CLASS("D3DMesh::BoneEntry", 0);
};

// mBoneIndex starts zeroed (no stored record leaves it unset).
struct D3DMeshSkinningEntry {
    uint32_t mNumVerts = 0;
    uint32_t mBoneCount = 0;
    uint32_t mTextureIndex = 0;
    SArray<uint16_t, 4> mBoneIndex;

    GE_META_CLASS("D3DMesh::SkinningEntry", 0);
};
