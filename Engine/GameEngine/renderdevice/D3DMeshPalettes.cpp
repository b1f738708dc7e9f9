#include "renderdevice/D3DMeshPalettes.h"

#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"

void D3DMeshPaletteEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshPaletteEntry, mBoneName, 0);
    GE_META_MEMBER(d, D3DMeshPaletteEntry, mBoundingBox, 0);
    GE_META_MEMBER(d, D3DMeshPaletteEntry, mBoundingSphere, 0);
    GE_META_MEMBER(d, D3DMeshPaletteEntry, mNumVerts, 0);
}

void D3DMeshLocalTransformEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshLocalTransformEntry, mTransform, 0);
    GE_META_MEMBER(d, D3DMeshLocalTransformEntry, mCameraFacingType, 0);
}

void D3DMeshBoneEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshBoneEntry, mBoneName, 0);
    GE_META_MEMBER(d, D3DMeshBoneEntry, mTextureIndex, 0);
}

void D3DMeshSkinningEntry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshSkinningEntry, mNumVerts, 0);
    GE_META_MEMBER(d, D3DMeshSkinningEntry, mBoneCount, 0);
    GE_META_MEMBER(d, D3DMeshSkinningEntry, mTextureIndex, 0);
    GE_META_MEMBER(d, D3DMeshSkinningEntry, mBoneIndex, 0);
}
