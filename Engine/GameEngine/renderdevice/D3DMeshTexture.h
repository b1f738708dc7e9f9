#pragma once
// D3DMesh::Texture: one texture reference of a mesh's texture slot (D3DMesh::mTextures).
//
// Description "D3DMesh::Texture", flags 0, members in stored order mName (a
// Handle<K3Texture>), mFlags (named bits), mNameSymbol, mBoundingBox, mBoundingSphere,
// mMaxObjAreaPerUVArea; its own Serialize is the member-wise one and answers 1. A copy
// takes one more reference on the texture's record; an assignment drops the old one and
// takes the new one (the handle's rules).
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Sphere.h"
#include "core/Symbol.h"
#include "meta/Flags.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "renderdevice/K3Texture.h"

class D3DMeshTexture {
public:
    enum : uint32_t { eFlagHasLightmap = 0x1, eFlagHasNonLightmap = 0x2, eFlagHasSpecular = 0x4 };

    // The property key "<mNameSymbol> - <key>" of this texture (MakePropertyKey).
    Symbol GetPropertyKey(const char* key) const;

    Handle<K3Texture> mName;
    Flags mFlags;
    Symbol mNameSymbol;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    float mMaxObjAreaPerUVArea = -1.0f;

    GE_META_CLASS("D3DMesh::Texture", 0);
};
