#pragma once
// D3DMesh::TriangleSet: one draw batch of a mesh, with its material values. It is the
// mesh's ShaderParams: the getters answer from the members (docs/meshes.md).
//
// Description "D3DMesh::TriangleSet", flags 0, 33 members in stored order (mFlags ..
// mDiffuseColor); its own Serialize is the member-wise one and answers 1 whatever the
// members did. Delete and Destroy through the virtual destructor.
//
// Copies keep the virtual interface and give mTriStrips storage of its own: the copy takes
// the source's capacity; an assignment keeps its storage when its capacity is at least the
// source's (the DCArray rules).
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Sphere.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/MetaClass.h"
#include "meta/SArray.h"
#include "renderdevice/ShaderParams.h"

class D3DMeshTriangleSet : public ShaderParams {
public:
    enum : uint32_t {
        eFlagSelected = 0x1,
        eFlagToonRendering = 0x2,
        eFlagToonEnvLighting = 0x4,
        eFlagVertexAnimation = 0x8,
        eFlagDoubleSided = 0x10,
        eFlagBumpAsNormalMap = 0x20,
        eFlagDetailBumpAsNormalMap = 0x40,
        eFlagReceiveShadows = 0x80,
        eFlagCastShadows = 0x100,
        eFlagSelfIlluminated = 0x200,
        eFlagVertexAlpha = 0x400,
        eFlagOverride3DAlpha = 0x2000,
        eFlagUVScreenSpaceZoom = 0x4000,
    };
    enum AlphaMode : int32_t {
        eBlendModeNormal = 0,
        eBlendModeAlpha = 1,
        eBlendModeAlphaAlphaTest = 2,
        eBlendModeAlphaTest = 3,
        eBlendModeInvAlphaTest = 4,
        eBlendModeAdd = 5,
        eBlendModeMultiply = 6,
        eBlendModeInvMultiply = 7,
        eBlendModeAlphaAdd = 8,
        eBlendModeAlphaSubtract = 9,
        eBlendModeAlphaInvAlphaTest = 10,
    };
    enum UVGenMode : int32_t { eUVGENDefault = 0, eUVGENPositionCameraSpace = 1 };
    // Entries of mTxIndex: one per texture kind of the mesh (D3DMesh::mTextures).
    static constexpr int32_t kTextureKindCount = 11;
    static constexpr int32_t kLightmapKind = 1;
    static constexpr int32_t kSpecularColorKind = 6;

    D3DMeshTriangleSet();
    D3DMeshTriangleSet(const D3DMeshTriangleSet&) = default;
    D3DMeshTriangleSet& operator=(const D3DMeshTriangleSet&) = default;
    ~D3DMeshTriangleSet() override = default;

    float GetBumpHeight() const override { return mfBumpHeight; }
    float GetDetailBumpHeight() const override { return mfDetailBumpHeight; }
    float GetEccentricity() const override { return mfEccentricity; }
    Color GetSpecularColor() const override { return mSpecularColor; }
    Color GetAmbientColor() const override { return mAmbientColor; }
    bool IsSelfIlluminated() const override { return mFlags.Test(eFlagSelfIlluminated); }
    bool HasLightmap() const override { return mTxIndex[kLightmapKind] >= 0; }
    int32_t GetAlphaMode() const override { return mAlphaMode; }
    float GetReflectivity() const override { return mfReflectivity; }
    bool HasSpecularTexture() const override { return mTxIndex[kSpecularColorKind] >= 0; }
    float GetReceiveShadowIntensity() const override { return mReceiveShadowIntensity; }
    bool ReceivesShadows() const override { return mFlags.Test(eFlagReceiveShadows); }
    Color GetToonOutlineColor() const override { return mToonOutlineColor; }
    Color GetToonOutlineInvertColor() const override { return mToonOutlineInvertColor; }
    float GetToonOutlineSize() const override { return mToonOutlineSize * 0.5f; }
    float GetToonMaxZ() const override { return mToonMaxZConstOutlineSize; }
    float GetToonMinZ() const override { return mToonMinZConstOutlineSize; }
    bool IsToonRendering() const override { return mFlags.Test(eFlagToonRendering); }
    float GetSubsurfaceRadius() const override { return mSubsurfaceScateringRadius; }
    float GetGlowIntensity() const override { return mGlowIntensity; }
    bool IsBumpAsNormalMap() const override { return mFlags.Test(eFlagBumpAsNormalMap); }
    float GetSpecularOnAlpha() const override { return mSpecularOnAlpha; }
    // Reflectivity above 0.01 with a specular-colour texture or a specular colour whose
    // luminance (0.3 r + 0.59 g + 0.11 b) is above 0.
    bool HasReflection() const;

    Flags mFlags{eFlagReceiveShadows | eFlagCastShadows};
    SArray<int32_t, kTextureKindCount> mTxIndex; // texture index per kind; -1 none
    int32_t mBonePaletteIndex = -1;
    int32_t mLocalTransformPaletteIndex = -1;
    int32_t mLocalTransformIndex = -1;
    int32_t mMinVertIndex = 0;
    int32_t mMaxVertIndex = 0;
    int32_t mStartIndex = 0;
    int32_t mNumPrimitives = 0;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    Color mToonOutlineColor{1.0f, 0.0f, 0.0f, 1.0f};
    Color mToonOutlineInvertColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mToonOutlineSize = 3.0f;
    int32_t mToonShades = 0;
    float mToonMaxZConstOutlineSize = 5.0f;
    float mToonMinZConstOutlineSize = 2.0f;
    float mSubsurfaceScateringRadius = 0.0f;
    DCArray<uint16_t> mTriStrips;
    int32_t mNumTotalIndices = 0;
    float mfBumpHeight = 1.0f;
    float mfDetailBumpHeight = 1.0f;
    float mfEccentricity = 0.0f;
    float mReceiveShadowIntensity = -1.0f;
    Color mDiffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mGlowIntensity = 0.0f;
    Color mSpecularColor{0.0f, 0.0f, 0.0f, 1.0f};
    Color mAmbientColor{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t mAlphaMode = eBlendModeNormal;
    float mfReflectivity = 0.0f;
    float mSpecularOnAlpha = 0.0f;
    float mUVScreenSpaceScaling = 0.5f;
    int32_t mUVGenMode = eUVGENDefault;
    // Not stored: set by the renderer's check of the mesh when an index of this set lies
    // outside the mesh, so the draw leaves the set out.
    bool mbSkippedByDraw = false;

    GE_META_CLASS("D3DMesh::TriangleSet", 0);
};
