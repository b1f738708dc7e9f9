// Animated values on a mesh render object: texture values into mixers on the diffuse texture
// instances, applied once per frame; vertex values into the mesh instances' vertex
// animation mixers.
#include <algorithm>

#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerBase.h"
#include "core/String.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "render/TextureAnimatedValues.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3VertexBufferSample.h"

namespace {

// The instance's float fields the first thirteen slots drive, in slot order.
float RenderTextureInstance::*const kMeshAnimFloatFields[TextureAnimatedValues::kFloatSlots] = {
    &RenderTextureInstance::mMoveU,         &RenderTextureInstance::mMoveV,
    &RenderTextureInstance::mScaleU,        &RenderTextureInstance::mScaleV,
    &RenderTextureInstance::mScaleOriginU,  &RenderTextureInstance::mScaleOriginV,
    &RenderTextureInstance::mShearU,        &RenderTextureInstance::mShearV,
    &RenderTextureInstance::mShearOriginU,  &RenderTextureInstance::mShearOriginV,
    &RenderTextureInstance::mRotate,        &RenderTextureInstance::mRotateOriginU,
    &RenderTextureInstance::mRotateOriginV,
};

constexpr uint32_t kMeshAnimPositions = 65;
constexpr uint32_t kMeshAnimNormals = 66;

bool MeshAnimAdd(AnimationValueInterfaceBase*& mixer, MetaClassDescription* type, PlaybackController* controller,
                 AnimationValueInterfaceBase* value) {
    if (!mixer) mixer = CreateAnimationMixer(type);
    if (!mixer) return false;
    mixer->AddValue(controller, value, kFullWeights, 1);
    return true;
}

} // namespace

int32_t MeshRenderObject::TextureAnimationSlot(uint32_t valueClass) {
    static constexpr int8_t kSlots[15] = {0, 1, 2, 3, 10, 13, 14, 6, 7, 8, 9, 11, 12, 4, 5}; // classes 17..31
    if (valueClass < 17 || valueClass > 31) return -1;
    return kSlots[valueClass - 17];
}

bool MeshRenderObject::AddTextureAnimation(RenderObject_Mesh& object, PlaybackController* controller,
                                           AnimationValueInterfaceBase* value) {
    if (!value || value->GetName().IsEmpty()) return false;
    const int32_t slot = TextureAnimationSlot(value->GetFlagsHighByte());
    if (slot < 0) return false;
    PrepareToDraw(object);
    RenderTextureInstance* t = object.FindTextureInstanceByName(value->GetName());
    if (!t) return false;
    if (!t->mpAnimatedValues) t->mpAnimatedValues = new TextureAnimatedValues();
    return MeshAnimAdd(t->mpAnimatedValues->mMixers[slot], value->GetValueType(), controller, value);
}

bool MeshRenderObject::AddVertexAnimation(RenderObject_Mesh& object, PlaybackController* controller,
                                          AnimationValueInterfaceBase* value) {
    if (!value) return false;
    const uint32_t kind = value->GetFlagsHighByte();
    if (kind != kMeshAnimPositions && kind != kMeshAnimNormals) return false;
    PrepareToDraw(object);
    bool took = false;
    auto add = [&](RenderMeshInstance& instance) {
        const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (!mesh) return;
        const int32_t count = std::min(instance.mVertexAnimationInstances.GetSize(), mesh->mVertexAnimations.GetSize());
        for (int32_t i = 0; i < count; ++i) {
            if (!(mesh->mVertexAnimations[i].mName == value->GetName())) continue;
            RenderVertexAnimationInstance& v = instance.mVertexAnimationInstances[i];
            if (kind == kMeshAnimPositions)
                took |= MeshAnimAdd(v.mpPositionValue, GetMetaClassDescription<K3PositionBufferSample>(), controller, value);
            else
                took |= MeshAnimAdd(v.mpNormalValue, GetMetaClassDescription<K3NormalBufferSample>(), controller, value);
            return; // the first matching animation of a mesh takes it
        }
    };
    add(object.mBaseMeshInstance);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) add(instance);
    return took;
}

void MeshRenderObject::ApplyTextureAnimations(RenderObject_Mesh& object) {
    bool floatChanged = false;
    for (RenderTextureInstance& t : object.mTextureInstances[D3DMesh::eMeshTexDiffuse]) {
        TextureAnimatedValues* values = t.mpAnimatedValues;
        if (!values) continue;
        for (int slot = 0; slot < TextureAnimatedValues::kFloatSlots; ++slot) {
            AnimationValueInterfaceBase* mixer = values->mMixers[slot];
            if (!mixer) continue;
            ComputedValue<float> r{0.0f, 0.0f, 0.0f, 1.0f};
            mixer->ComputeValue(&r, nullptr, 0.0f, nullptr);
            float& field = t.*kMeshAnimFloatFields[slot];
            field = field + (r.mValue - field) * r.mContribution + r.mAdditiveValue;
            floatChanged = true;
        }
        if (AnimationValueInterfaceBase* mixer = values->mMixers[TextureAnimatedValues::kTextureSlot]) {
            const Symbol current = t.mhTexture.IsEmpty() ? Symbol() : t.mhTexture.GetObjectName();
            ComputedValue<String> r;
            mixer->ComputeValue(&r, nullptr, 0.0f, nullptr);
            if (r.mContribution >= 0.5f && !r.mValue.empty()) {
                const Symbol name(r.mValue.c_str());
                if (!(name == current)) {
                    Handle<K3Texture> texture{ResourceAddress(r.mValue.c_str())};
                    // A name that does not load keeps the texture shown.
                    if (texture.GetObject()) SetTextureHandle(t, texture);
                }
            }
        }
        if (AnimationValueInterfaceBase* mixer = values->mMixers[TextureAnimatedValues::kVisibilitySlot]) {
            ComputedValue<bool> r{false, false, 0.0f, 1.0f};
            mixer->ComputeValue(&r, nullptr, 0.0f, nullptr);
            if (r.mContribution >= 0.5f && r.mValue != !t.mbHidden) t.mbHidden = !r.mValue;
        }
    }
    if (floatChanged) object.SetDirtyFlags(RenderObject_Mesh::eDirtyTextures);
}

void MeshRenderObject::ReleaseTextureAnimations(RenderTextureInstance& instance) {
    delete instance.mpAnimatedValues;
    instance.mpAnimatedValues = nullptr;
}
