#include "renderdevice/D3DMeshTriangleSet.h"

#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/ValueTypes.h"

namespace {

// The member-wise form; a failing member leaves the set partly read, never the batch
// refused.
int SerializeTriangleSet(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    Meta::MetaOperation_Serialize(obj, desc, member, arg);
    return eMetaOp_Succeed;
}

} // namespace

D3DMeshTriangleSet::D3DMeshTriangleSet() {
    for (int32_t& index : mTxIndex) index = -1;
}

bool D3DMeshTriangleSet::HasReflection() const {
    if (!(mfReflectivity > 0.01f)) return false;
    const float luminance = 0.3f * mSpecularColor.r + 0.59f * mSpecularColor.g + 0.11f * mSpecularColor.b;
    return mTxIndex[kSpecularColorKind] >= 0 || luminance > 0.0f;
}

void D3DMeshTriangleSet::BuildMetaClass(MetaClassDescription& d) {
    using T = D3DMeshTriangleSet;
    GE_META_MEMBER(d, T, mFlags, MemberFlag_FlagNames)
        .AddFlagName("eFlagSelected", eFlagSelected)
        .AddFlagName("eFlagToonRendering", eFlagToonRendering)
        .AddFlagName("eFlagToonEnvLighting", eFlagToonEnvLighting)
        .AddFlagName("eFlagVertexAnimation", eFlagVertexAnimation)
        .AddFlagName("eFlagDoubleSided", eFlagDoubleSided)
        .AddFlagName("eFlagBumpAsNormalMap", eFlagBumpAsNormalMap)
        .AddFlagName("eFlagDetailBumpAsNormalMap", eFlagDetailBumpAsNormalMap)
        .AddFlagName("eFlagReceiveShadows", eFlagReceiveShadows)
        .AddFlagName("eFlagCastShadows", eFlagCastShadows)
        .AddFlagName("eFlagSelfIlluminated", eFlagSelfIlluminated)
        .AddFlagName("eFlagVertexAlpha", eFlagVertexAlpha)
        .AddFlagName("eFlagOverride3DAlpha", eFlagOverride3DAlpha)
        .AddFlagName("eFlagUVScreenSpaceZoom", eFlagUVScreenSpaceZoom);
    GE_META_MEMBER(d, T, mBonePaletteIndex, 0);
    GE_META_MEMBER(d, T, mLocalTransformPaletteIndex, 0);
    GE_META_MEMBER(d, T, mLocalTransformIndex, 0);
    GE_META_MEMBER(d, T, mMinVertIndex, 0);
    GE_META_MEMBER(d, T, mMaxVertIndex, 0);
    GE_META_MEMBER(d, T, mStartIndex, 0);
    GE_META_MEMBER(d, T, mNumPrimitives, 0);
    GE_META_MEMBER(d, T, mBoundingBox, 0);
    GE_META_MEMBER(d, T, mBoundingSphere, 0);
    GE_META_MEMBER(d, T, mTxIndex, 0);
    GE_META_MEMBER(d, T, mTriStrips, 0);
    GE_META_MEMBER(d, T, mNumTotalIndices, 0);
    GE_META_MEMBER(d, T, mfBumpHeight, 0);
    GE_META_MEMBER(d, T, mfDetailBumpHeight, 0);
    GE_META_MEMBER(d, T, mfEccentricity, 0);
    GE_META_MEMBER(d, T, mSpecularColor, 0);
    GE_META_MEMBER(d, T, mAmbientColor, 0);
    GE_META_MEMBER(d, T, mToonOutlineColor, 0);
    GE_META_MEMBER(d, T, mToonOutlineInvertColor, 0);
    GE_META_MEMBER(d, T, mToonOutlineSize, 0);
    GE_META_MEMBER(d, T, mToonMaxZConstOutlineSize, 0);
    GE_META_MEMBER(d, T, mToonMinZConstOutlineSize, 0);
    GE_META_MEMBER(d, T, mGlowIntensity, 0);
    GE_META_MEMBER(d, T, mReceiveShadowIntensity, 0);
    GE_META_MEMBER(d, T, mAlphaMode, 0)
        .AddEnum("eBlendModeNormal", eBlendModeNormal)
        .AddEnum("eBlendModeAlpha", eBlendModeAlpha)
        .AddEnum("eBlendModeAlphaAlphaTest", eBlendModeAlphaAlphaTest)
        .AddEnum("eBlendModeAlphaTest", eBlendModeAlphaTest)
        .AddEnum("eBlendModeInvAlphaTest", eBlendModeInvAlphaTest)
        .AddEnum("eBlendModeAdd", eBlendModeAdd)
        .AddEnum("eBlendModeMultiply", eBlendModeMultiply)
        .AddEnum("eBlendModeInvMultiply", eBlendModeInvMultiply)
        .AddEnum("eBlendModeAlphaAdd", eBlendModeAlphaAdd)
        .AddEnum("eBlendModeAlphaSubtract", eBlendModeAlphaSubtract)
        .AddEnum("eBlendModeAlphaInvAlphaTest", eBlendModeAlphaInvAlphaTest);
    GE_META_MEMBER(d, T, mfReflectivity, 0);
    GE_META_MEMBER(d, T, mToonShades, 0);
    GE_META_MEMBER(d, T, mUVGenMode, 0)
        .AddEnum("TriangleSet::eUVGENDefault", eUVGENDefault)
        .AddEnum("TriangleSet::eUVGENPositionCameraSpace", eUVGENPositionCameraSpace);
    GE_META_MEMBER(d, T, mUVScreenSpaceScaling, 0);
    GE_META_MEMBER(d, T, mSpecularOnAlpha, 0);
    GE_META_MEMBER(d, T, mSubsurfaceScateringRadius, 0);
    GE_META_MEMBER(d, T, mDiffuseColor, 0);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
    d.InstallOperation(MetaOperation_Serialize, &SerializeTriangleSet);
}
