#include "scene/RenderMeshInstances.h"

#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "renderdevice/MeshDevice.h"
#include "scene/RenderObjectMeshSeam.h"
#include "scene/RenderObject_Mesh.h"

RenderTriangleSetInstance::RenderTriangleSetInstance() { GetMeshDevice().GetTriangleSetDefaults(mRenderState); }

void RenderMeshInstance::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, RenderMeshInstance, mhD3DMesh, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mhSceneProperties, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mBoundingSphere, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mBoundingBox, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mTriangleSets, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mVertexAnimationInstances, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mbDeformable, 0);
    GE_META_MEMBER(d, RenderMeshInstance, mbVisible, 0);
}

namespace {

void Tell(RenderTextureInstance& instance, RenderObjectMeshSeam::Change what) {
    if (RenderObject_Mesh* owner = instance.mpOwner.get()) GetRenderObjectMeshSeam().textureChanged(*owner, instance, what);
}

void StoreParameter(RenderTextureInstance& instance, float& slot, float value) {
    if (slot == value) return;
    slot = value;
    Tell(instance, RenderObjectMeshSeam::eChange_Parameters);
}

} // namespace

void RenderTextureInstance::SetMoveU(float value) { StoreParameter(*this, mMoveU, value); }
void RenderTextureInstance::SetMoveV(float value) { StoreParameter(*this, mMoveV, value); }
void RenderTextureInstance::SetScaleU(float value) { StoreParameter(*this, mScaleU, value); }
void RenderTextureInstance::SetScaleV(float value) { StoreParameter(*this, mScaleV, value); }
void RenderTextureInstance::SetRotate(float value) { StoreParameter(*this, mRotate, value); }

void RenderTextureInstance::SetRenderScale(const Vector3& scale) {
    if ((scale - mShaderScale).LengthSquared() < 1e-8f) return;
    mShaderScale = scale;
    Tell(*this, RenderObjectMeshSeam::eChange_RenderScale);
}

void RenderTextureInstance::SetHidden(bool hidden) {
    mbHidden = hidden;
    mbOverridden = true;
    Tell(*this, RenderObjectMeshSeam::eChange_Hidden);
}

void RenderTextureInstance::SetOverride(const Handle<K3Texture>& texture) {
    if (texture.GetObject()) {
        mbOverridden = true;
        SetOverrideTexture(texture);
    } else {
        mbOverridden = false;
        SetOverrideTexture(mhMeshTexture);
    }
}

void RenderTextureInstance::SetOverrideTexture(const Handle<K3Texture>& texture) {
    if (mhTexture == texture) return;
    mhTexture = texture;
    Tell(*this, RenderObjectMeshSeam::eChange_Texture);
}
