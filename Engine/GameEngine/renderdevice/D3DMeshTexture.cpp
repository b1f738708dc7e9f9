#include "renderdevice/D3DMeshTexture.h"

#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/ValueTypes.h"
#include "renderdevice/D3DMesh.h"

namespace {

// The member-wise form; the slot is kept whatever a member did.
int SerializeTexture(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    Meta::MetaOperation_Serialize(obj, desc, member, arg);
    return eMetaOp_Succeed;
}

} // namespace

Symbol D3DMeshTexture::GetPropertyKey(const char* key) const { return MakePropertyKey(mNameSymbol, key); }

void D3DMeshTexture::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, D3DMeshTexture, mName, 0);
    GE_META_MEMBER(d, D3DMeshTexture, mFlags, MemberFlag_FlagNames)
        .AddFlagName("eFlagHasLightmap", eFlagHasLightmap)
        .AddFlagName("eFlagHasNonLightmap", eFlagHasNonLightmap)
        .AddFlagName("eFlagHasSpecular", eFlagHasSpecular);
    GE_META_MEMBER(d, D3DMeshTexture, mNameSymbol, 0);
    GE_META_MEMBER(d, D3DMeshTexture, mBoundingBox, 0);
    GE_META_MEMBER(d, D3DMeshTexture, mBoundingSphere, 0);
    GE_META_MEMBER(d, D3DMeshTexture, mMaxObjAreaPerUVArea, 0);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
    d.InstallOperation(MetaOperation_Serialize, &SerializeTexture);
}
