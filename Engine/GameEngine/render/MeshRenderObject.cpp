#include "render/MeshRenderObject.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationValueInterface.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/Matrix4.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Map.h"
#include "meta/ValueTypes.h"
#include "renderdevice/EffectSystem.h"
#include "render/MeshKeyCallback.h"
#include "render/MoviePlayer.h"
#include "render/TextureAnimatedValues.h"
#include "resource/PropertyResourceFile.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "renderdevice/CameraFacingTypes.h"
#include "renderdevice/EnumRenderMask.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/RenderObjectMeshSeam.h"
#include "scene/Scene.h"
#include "scene/SkeletonInstance.h"
#include "renderdevice/ZTestFunction.h"
#include "anim/SkeletonInstanceAnim.h"

namespace {

using MeshObject = RenderObject_Mesh;
constexpr uint32_t kMeshScaleBits = MeshObject::eDirtyMaterial | MeshObject::eDirtyRenderState;
constexpr float kMeshLargestFloat = 3.40282347e38f;

// ---- the object keys' change callbacks

// Stores value when it differs and marks bits.
template <class T> void MeshCompareStore(MeshObject& o, T& field, const T& value, uint32_t bits) {
    if (field == value) return;
    field = value;
    o.SetDirtyFlags(bits);
}

void MeshKeyD3DMesh(MeshObject& o, const Handle<D3DMesh>& v) { MeshRenderObject::SetD3DMesh(o, v); }
void MeshKeyD3DMeshList(MeshObject& o, const DCArray<Handle<D3DMesh>>& v) { MeshRenderObject::SetD3DMeshList(o, v); }
void MeshKeyCameraFacing(MeshObject& o, const bool& v) { o.mbCameraFacing = v; }
void MeshKeyCameraFacingType(MeshObject& o, const CameraFacingTypes& v) { o.mCamFacingType = v; }
void MeshKeyGlobalScale(MeshObject& o, const float& v) {
    if (o.mObjectScale == v) return;
    o.mObjectScale = v;
    MeshRenderObject::UpdateRenderScale(o);
    o.SetDirtyFlags(kMeshScaleBits);
}
void MeshKeyAxisScale(MeshObject& o, const Vector3& v) {
    if ((v - o.mAxisScale).LengthSquared() < 1e-8f) return;
    o.mAxisScale = v;
    MeshRenderObject::UpdateRenderScale(o);
    o.SetDirtyFlags(kMeshScaleBits);
}
void MeshKeyRenderLayer(MeshObject& o, const int32_t& v) { o.mRenderLayer = v; }
void MeshKeyDepthTest(MeshObject& o, const bool& v) { MeshCompareStore(o, o.mbZTest, v, MeshObject::eDirtyRenderState); }
void MeshKeyDepthWrite(MeshObject& o, const bool& v) { MeshCompareStore(o, o.mbZWrite, v, MeshObject::eDirtyRenderState); }
void MeshKeyDepthWriteAlpha(MeshObject& o, const bool& v) { o.mbZWriteAlpha = v; }
void MeshKey3DAlpha(MeshObject& o, const bool& v) { o.mbZ3DAlpha = v; }
void MeshKeyTextureOverrides(MeshObject& o, const Map<String, String>& v) { MeshRenderObject::SetTextureOverrides(o, v); }
void MeshKeyLightMapOverrides(MeshObject& o, const Map<String, String>& v) { MeshRenderObject::SetLightMapOverrides(o, v); }
void MeshKeyLightingGroups(MeshObject& o, const Map<Symbol, Symbol>& v) { MeshRenderObject::SetLightingGroups(o, v); }
void MeshKeyConstantAlpha(MeshObject& o, const float& value) {
    const float v = value < 0.0f ? -1.0f : value;
    if (v == o.mAlphaStreamValue) return;
    o.mAlphaStreamValue = v;
    o.mbConstantAlpha = v >= 0.0f;
    o.SetDirtyFlags(kMeshScaleBits);
}
void MeshKeyConstantAlphaMultiply(MeshObject& o, const float& v) { MeshCompareStore(o, o.mAlphaMultiply, v, kMeshScaleBits); }
void MeshKeyColorWrite(MeshObject& o, const bool& v) { MeshCompareStore(o, o.mbColorWrite, v, MeshObject::eDirtyRenderState); }
void MeshKeyForceAsAlpha(MeshObject& o, const bool& v) { o.mbForceAsAlpha = v; }
void MeshKeyDepthTestFunction(MeshObject& o, const ZTestFunction& v) {
    MeshCompareStore(o, o.mZFunc.mZTestType, v.mZTestType, MeshObject::eDirtyRenderState);
}
void MeshKeyShareSkeleton(MeshObject& o, const String& v) { o.mSharedSkeletonAgentName = Symbol(v); }
void MeshKeyCull(MeshObject& o, const bool& v) { o.mbCulling = v; }
void MeshKeyCastShadow(MeshObject& o, const bool& v) { o.mbCastShadows = v; }
void MeshKeyHighQualityShadow(MeshObject& o, const bool& v) { o.mbHighQualityShadow = v; }
void MeshKeyReceiveShadows(MeshObject& o, const bool& v) {
    if (o.mbReceiveShadowsNew == v) return;
    o.mbReceiveShadowsNew = v;
    o.SetDirtyFlags(MeshObject::eDirtyLighting);
    if (Scene* scene = o.mpScene.get()) scene->SetLightsDirty();
}
void MeshKeyReceiveShadowIntensity(MeshObject& o, const float& v) {
    MeshCompareStore(o, o.mRecShadowsIntensity, v, MeshObject::eDirtyMaterial);
}
void MeshKeyMotionBlur(MeshObject& o, const bool& v) { o.mbMotionBlurEnabled = v; }
void MeshKeyFogOverride(MeshObject& o, const bool& v) { MeshCompareStore(o, o.mbFogOverride, v, MeshObject::eDirtyMaterial); }
void MeshKeyFogEnabled(MeshObject& o, const bool& v) { MeshCompareStore(o, o.mbFogEnabled, v, MeshObject::eDirtyMaterial); }
void MeshKeyFogColor(MeshObject& o, const Color& v) { MeshCompareStore(o, o.mFogColor, v, MeshObject::eDirtyMaterial); }
void MeshKeyFogNear(MeshObject& o, const float& v) { MeshCompareStore(o, o.mFogNear, v, MeshObject::eDirtyMaterial); }
void MeshKeyFogFar(MeshObject& o, const float& v) { MeshCompareStore(o, o.mFogFar, v, MeshObject::eDirtyMaterial); }
void MeshKeySortedAlphaRef(MeshObject& o, const float& v) { MeshCompareStore(o, o.mSortedAlphaRef, v, kMeshScaleBits); }
void MeshKeySpecularFresnel(MeshObject& o, const float& v) { MeshCompareStore(o, o.mSpecularFresnel, v, MeshObject::eDirtyMaterial); }
void MeshKeyFXColor(MeshObject& o, const bool& v) { MeshCompareStore(o, o.mbFXColorActive, v, MeshObject::eDirtyEffects); }
void MeshKeyEmissionColor(MeshObject& o, const Color& v) {
    Color& e = o.mConstantEmission;
    if (e.r == v.r && e.g == v.g && e.b == v.b) return;
    e.r = v.r, e.g = v.g, e.b = v.b;
    o.SetDirtyFlags(MeshObject::eDirtyLighting);
}
void MeshKeyColorCorrection(MeshObject& o, const float& v) {
    MeshCompareStore(o, o.mConstantEmission.a, v, MeshObject::eDirtyLighting);
}
void MeshKeyAmbientOcclusion(MeshObject& o, const float& v) {
    MeshCompareStore(o, o.mAmbientOcclusion, v, MeshObject::eDirtyMaterial);
}
void MeshKeyAmbientOcclusionLightmap(MeshObject& o, const float& v) {
    MeshCompareStore(o, o.mAmbientOcclusionLightmap, v, MeshObject::eDirtyMaterial);
}
void MeshKeyAmbientOcclusionFalloff(MeshObject& o, const float& v) {
    MeshCompareStore(o, o.mAmbientOcclusionFalloff, v, MeshObject::eDirtyMaterial);
}
// Compares all four channels but stores three: the stored alpha stays 1, so a value whose
// alpha is not 1 marks the lighting again at every write.
void MeshKeyDiffuseColor(MeshObject& o, const Color& v) {
    Color& d = o.mDiffuseColor;
    if (d == v) return;
    d.r = v.r, d.g = v.g, d.b = v.b;
    o.SetDirtyFlags(MeshObject::eDirtyLighting);
}
void MeshKeyStatic(MeshObject& o, const bool& v) { o.mbStatic = v; }
void MeshKeyMaskWrite(MeshObject& o, const EnumRenderMaskWrite& v) {
    MeshCompareStore(o, o.mMaskWrite, v.mVal, MeshObject::eDirtyRenderState);
}
void MeshKeyMaskTest(MeshObject& o, const EnumRenderMaskTest& v) {
    MeshCompareStore(o, o.mMaskTest, v.mVal, MeshObject::eDirtyRenderState);
}

template <class T> void BindMeshKey(PropertySet& set, MeshObject& o, const char* key, void (*fn)(MeshObject&, const T&)) {
    AddMeshKeyCallback(set, Symbol(key), &o, fn);
}

void RegisterMeshObjectCallbacks(PropertySet& s, MeshObject& o) {
    BindMeshKey(s, o, "D3D Mesh", &MeshKeyD3DMesh);
    BindMeshKey(s, o, "D3D Mesh List", &MeshKeyD3DMeshList);
    BindMeshKey(s, o, "Camera Facing", &MeshKeyCameraFacing);
    BindMeshKey(s, o, "Camera Facing Type", &MeshKeyCameraFacingType);
    BindMeshKey(s, o, "Render Global Scale", &MeshKeyGlobalScale);
    BindMeshKey(s, o, "Render Axis Scale", &MeshKeyAxisScale);
    BindMeshKey(s, o, "Render Layer", &MeshKeyRenderLayer);
    BindMeshKey(s, o, "Render Depth Test", &MeshKeyDepthTest);
    BindMeshKey(s, o, "Render Depth Write", &MeshKeyDepthWrite);
    BindMeshKey(s, o, "Render Depth Write Alpha", &MeshKeyDepthWriteAlpha);
    BindMeshKey(s, o, "Render 3D Alpha", &MeshKey3DAlpha);
    BindMeshKey(s, o, "Render Texture Overrides", &MeshKeyTextureOverrides);
    BindMeshKey(s, o, "Render LightMap Overrides", &MeshKeyLightMapOverrides);
    BindMeshKey(s, o, "Render Lighting Groups", &MeshKeyLightingGroups);
    BindMeshKey(s, o, "Render Constant Alpha", &MeshKeyConstantAlpha);
    BindMeshKey(s, o, "Render Constant Alpha Multiply", &MeshKeyConstantAlphaMultiply);
    BindMeshKey(s, o, "Render Color Write", &MeshKeyColorWrite);
    BindMeshKey(s, o, "Render Force As Alpha", &MeshKeyForceAsAlpha);
    BindMeshKey(s, o, "Render Depth Test Function", &MeshKeyDepthTestFunction);
    BindMeshKey(s, o, "Render Share Skeleton With Agent", &MeshKeyShareSkeleton);
    BindMeshKey(s, o, "Render Cull", &MeshKeyCull);
    BindMeshKey(s, o, "Cast Shadow", &MeshKeyCastShadow);
    BindMeshKey(s, o, "High Quality Shadow", &MeshKeyHighQualityShadow);
    BindMeshKey(s, o, "Receive Shadows", &MeshKeyReceiveShadows);
    BindMeshKey(s, o, "Receive Shadow Intensity", &MeshKeyReceiveShadowIntensity);
    BindMeshKey(s, o, "Motion Blur Enabled", &MeshKeyMotionBlur);
    BindMeshKey(s, o, "Fog Override settings", &MeshKeyFogOverride);
    BindMeshKey(s, o, "Fog Mesh Enabled", &MeshKeyFogEnabled);
    BindMeshKey(s, o, "Fog Mesh Color", &MeshKeyFogColor);
    BindMeshKey(s, o, "Fog Mesh Near Plane", &MeshKeyFogNear);
    BindMeshKey(s, o, "Fog Mesh Far Plane", &MeshKeyFogFar);
    BindMeshKey(s, o, "Render Sorted Alpha Ref", &MeshKeySortedAlphaRef);
    BindMeshKey(s, o, "Render Specular Fresnel", &MeshKeySpecularFresnel);
    BindMeshKey(s, o, "Render FX Color Enabled", &MeshKeyFXColor);
    BindMeshKey(s, o, "Render Emission Color", &MeshKeyEmissionColor);
    BindMeshKey(s, o, "Render Color Correction", &MeshKeyColorCorrection);
    BindMeshKey(s, o, "Render Ambient Occlusion", &MeshKeyAmbientOcclusion);
    BindMeshKey(s, o, "Render Ambient Occlusion Lightmap", &MeshKeyAmbientOcclusionLightmap);
    BindMeshKey(s, o, "Render Ambient Occlusion Falloff", &MeshKeyAmbientOcclusionFalloff);
    BindMeshKey(s, o, "Render Diffuse Color", &MeshKeyDiffuseColor);
    BindMeshKey(s, o, "Render Static", &MeshKeyStatic);
    BindMeshKey(s, o, "Render Mask Write", &MeshKeyMaskWrite);
    BindMeshKey(s, o, "Render Mask Test", &MeshKeyMaskTest);
}

// ---- the seam

// A script changed a texture instance: the bits reach the triangle sets at once.
void MeshSeamTextureChanged(MeshObject& o, RenderTextureInstance& t, RenderObjectMeshSeam::Change what) {
    switch (what) {
    case RenderObjectMeshSeam::eChange_Parameters: o.SetDirtyFlags(MeshObject::eDirtyTextures); break;
    case RenderObjectMeshSeam::eChange_Texture: {
        // The handle is already the new one: drop the texture resolved from the old one.
        MeshRenderObject::ForgetTexture(t);
        o.SetDirtyFlags(MeshObject::eDirtyTextures | MeshObject::eDirtyLighting | MeshObject::eDirtyRenderState);
        break;
    }
    case RenderObjectMeshSeam::eChange_RenderScale: o.SetDirtyFlags(kMeshScaleBits); break;
    case RenderObjectMeshSeam::eChange_Hidden: return; // the draw reads the flag
    }
    MeshRenderObject::PropagateDirtyFlags(o);
}

float MeshSeamAverageAlpha(MeshObject& o) { return MeshRenderObject::GetAverageVertexAlpha(o); }
void MeshSeamSetMesh(MeshObject& o, const Handle<D3DMesh>& mesh) { MeshRenderObject::SetD3DMesh(o, mesh); }
void MeshSeamRelease(MeshObject& o) { MeshRenderObject::Release(o); }
void MeshSeamPrepareToDraw(MeshObject& o) { MeshRenderObject::PrepareToDraw(o); }
void MeshSeamPrepareToRender(MeshObject& o, Camera* camera) { MeshRenderObject::PrepareToRender(o, camera); }
void MeshSeamAddToRenderLists(MeshObject& o, RenderPassContext& pass) { MeshRenderObject::AddToRenderLists(o, pass); }

void ReportNoPoolBlock(Agent* agent) {
    static bool sReported = false;
    if (sReported) return;
    sReported = true;
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "No memory for the mesh render object of agent '" + agent->mName + "'; it is not drawn.\n";
        console->WriteMessage(0, "Render", text.c_str());
    }
}

} // namespace

// ---- install

void MeshRenderObject::Install() {
    SetModuleAttachHook(eAttach_Mesh, &MeshRenderObject::CreateForAgent);
    SetModuleDefaultsHook(kModuleFile, &MeshRenderObject::AddModulePropertyDefaults);
    RenderObjectMeshSeam seam;
    seam.textureChanged = &MeshSeamTextureChanged;
    seam.getAverageAlpha = &MeshSeamAverageAlpha;
    seam.setMesh = &MeshSeamSetMesh;
    seam.release = &MeshSeamRelease;
    seam.prepareToDraw = &MeshSeamPrepareToDraw;
    seam.prepareToRender = &MeshSeamPrepareToRender;
    seam.addToRenderLists = &MeshSeamAddToRenderLists;
    SetRenderObjectMeshSeam(&seam);
    MoviePlayer::Install();
}

void MeshRenderObject::Uninstall() {
    SetModuleAttachHook(eAttach_Mesh, nullptr);
    SetModuleDefaultsHook(kModuleFile, nullptr);
    SetRenderObjectMeshSeam(nullptr);
    MoviePlayer::Uninstall();
}

// ---- creation

void MeshRenderObject::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!AgentUsesModule(agent, moduleFile) || !agent->mpNode) return;
    RenderObject_Mesh* object = RenderObject_Mesh::Create(agent->mpScene);
    if (!object) {
        ReportNoPoolBlock(agent);
        return;
    }
    SetAgent(*object, Ptr<Agent>(agent));
    // The node owns the object from here; when no entry can be had it is not kept.
    if (!agent->mpNode->AddObjData(object, Symbol())) GetMetaClassDescription<RenderObject_Mesh>()->DeleteObject(object);
}

void MeshRenderObject::BuildModuleDefaults(PropertySet& set) {
    auto put = [&set](const char* key, const auto& value) { set.SetKeyValue(Symbol(key), value, true); };
    put("D3D Mesh", Handle<D3DMesh>());
    put("D3D Mesh List", DCArray<Handle<D3DMesh>>());
    put("Camera Facing", false);
    put("Camera Facing Type", CameraFacingTypes());
    put("Render Global Scale", 1.0f);
    put("Render Axis Scale", Vector3(1.0f, 1.0f, 1.0f));
    put("Render Layer", int32_t(0));
    put("Render Depth Test", true);
    put("Render Depth Write", true);
    put("Render Depth Write Alpha", false);
    put("Render 3D Alpha", false);
    put("Render Vertex Shader", String());
    put("Render Pixel Shader", String());
    put("Render Texture Overrides", Map<String, String>());
    put("Render LightMap Overrides", Map<String, String>());
    put("Render Lighting Groups", Map<Symbol, Symbol>());
    put("Render Constant Alpha", -1.0f);
    put("Render Color Write", true);
    put("Render Force As Alpha", false);
    put("Render Receive Shadows Intensity", false);
    put("Render Depth Test Function", ZTestFunction());
    put("Render Share Skeleton With Agent", String());
    put("Render Cull", true);
    put("Cast Shadow", false);
    put("Receive Shadows", true);
    put("Receive Shadow Intensity", 1.0f);
    put("High Quality Shadow", false);
    put("Fog Override settings", false);
    put("Fog Mesh Enabled", false);
    put("Fog Mesh Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    put("Fog Mesh Near Plane", 1.0f);
    put("Fog Mesh Far Plane", 20.0f);
    put("Motion Blur Enabled", true);
    put("Render Sorted Alpha Ref", 0.5f);
    put("Render Specular Fresnel", 0.02777778f);
    put("Render FX Color Enabled", true);
    put("Render Emission Color", Color(0.0f, 0.0f, 0.0f, 0.0f));
    put("Render Color Correction", 0.0f);
    put("Render Constant Alpha Multiply", 1.0f);
    put("Render Ambient Occlusion", 1.0f);
    put("Render Ambient Occlusion Falloff", 1.0f);
    put("Render Ambient Occlusion Lightmap", 0.5f);
    put("Render Diffuse Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    put("Render Static", false);
    put("Render Mask Write", EnumRenderMaskWrite());
    put("Render Mask Test", EnumRenderMaskTest());
}

bool MeshRenderObject::AddModulePropertyDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    BuildModuleDefaults(set);
    return MergeDefaultsIntoPropertyResource(location, kModuleFile, set);
}

void MeshRenderObject::SetAgent(RenderObject_Mesh& object, const Ptr<Agent>& agent) {
    object.RenderObjectInterface::SetAgent(agent);
    object.mEffectQuality = GetEffectQuality();
    if (!agent) return;
    object.mWorldTransform = agent->GetWorldTransform();
    MatrixRotationTranslation(object.mWorldMatrix, object.mWorldTransform.mRot, object.mWorldTransform.mTrans);
    object.mbTransformDirty = false;
    if (agent->mpNode) agent->mpNode->AddListener(&object);
    Handle<PropertySet> props;
    PropertySet* set = agent->GetProperties(props).GetObject();
    if (!set) return;
    RegisterMeshObjectCallbacks(*set, object);
    set->CallAllKeyCallbacksForTarget(&object);
}

void MeshRenderObject::Release(RenderObject_Mesh& object) {
    ReleaseTextureInstances(object);
    ClearLightGroupInstances(object);
    ReleaseMeshInstance(object, object.mBaseMeshInstance);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) ReleaseMeshInstance(object, instance);
    object.mMeshInstanceList.ClearElements();
}

// ---- transform, bounds, queries

void MeshRenderObject::UpdateWorldTransform(RenderObject_Mesh& object, const Transform& transform) {
    if (!object.mbTransformDirty) return;
    const bool moved = (transform.mTrans - object.mWorldTransform.mTrans).LengthSquared() > 0.0f;
    const Quaternion& a = transform.mRot;
    const Quaternion& b = object.mWorldTransform.mRot;
    const bool rotated = a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w;
    if (moved || rotated) {
        Scene* scene = object.mpScene.get();
        for (LightGroupInstance& instance : object.mLightGroupInstances) {
            LightGroup* group = instance.GetGroup();
            if (!group && scene) {
                group = scene->GetLightGroup(instance.mGroupName, false);
                if (group) instance.SetGroup(group);
            }
            // Only point lights weaken with distance; a turn changes every light's direction.
            if (rotated || (group && group->HasPointLights())) instance.OnLightChanged(2, nullptr);
        }
    }
    MatrixRotationTranslation(object.mWorldMatrix, transform.mRot, transform.mTrans);
    object.mWorldTransform = transform;
    object.mbTransformDirty = false;
}

void MeshRenderObject::UpdateBounds(RenderObject_Mesh& object) {
    object.mbHasDeformableMesh = false;
    BoundingBox box(Vector3(kMeshLargestFloat, kMeshLargestFloat, kMeshLargestFloat),
                    Vector3(-kMeshLargestFloat, -kMeshLargestFloat, -kMeshLargestFloat));
    Sphere sphere;
    bool anySphere = false;
    // An instance takes its mesh's bounds at set-up; before that (or without a mesh) it has
    // none to give, and its zero box would pull the bounds to the origin.
    auto add = [&](const RenderMeshInstance& instance) {
        if (!instance.mbVisible || !instance.mbSetUp) return;
        if (instance.mbDeformable) object.mbHasDeformableMesh = true;
        box.AddBox(instance.mBoundingBox);
        // The first sphere is taken as it is: merged into the zero sphere it would grow to
        // take in the origin.
        if (anySphere) sphere.Merge(instance.mBoundingSphere);
        else sphere = instance.mBoundingSphere;
        anySphere = true;
    };
    add(object.mBaseMeshInstance);
    for (const RenderMeshInstance& instance : object.mMeshInstanceList) add(instance);
    object.mLocalBoundingSphere = sphere;
    object.mLocalBoundingBox = box;
    object.mAnimatedBoundingBox = box;
    object.SetDirtyFlags(RenderObjectInterface::kAllDirty);
}

void MeshRenderObject::UpdateRenderScale(RenderObject_Mesh& object) {
    object.mRenderScale = object.mAxisScale * object.mObjectScale;
    const Vector3& s = object.mRenderScale;
    object.mRenderScaleMax = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    object.mbRenderScaleAboveOne = object.mRenderScaleMax > 1.0f;
}

void MeshRenderObject::UpdateFromSkeleton(RenderObject_Mesh& object, SkeletonInstance* skeleton) {
    if (!skeleton) return;
    const int32_t frame = ResourceRuntimeHooks::FrameNumber();
    if (frame == object.mSkinnedBoundsFrame) return;
    const Handle<Skeleton> handle(skeleton->mhSkeleton.GetHandleObjectInfo());
    BindSkeleton(object.mBaseMeshInstance, handle);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) BindSkeleton(instance, handle);
    SkeletonInstanceAnim::Update(*skeleton);
    const Matrix4* joints = SkeletonInstanceAnim::GetSkinningMatrices(*skeleton);
    SkeletonAnimData* data = SkeletonInstanceAnim::GetAnimData(*skeleton, false);
    const int32_t jointCount = joints && data ? data->mSkinningCount : 0;

    BoundingBox box(Vector3(kMeshLargestFloat, kMeshLargestFloat, kMeshLargestFloat),
                    Vector3(-kMeshLargestFloat, -kMeshLargestFloat, -kMeshLargestFloat));
    int32_t count = 0;
    auto add = [&](const RenderMeshInstance& instance) {
        const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (!mesh) return;
        for (int32_t p = 0; p < mesh->mBonePalettes.GetSize() && p < instance.mBonePaletteJointIndices.GetSize(); ++p) {
            const DCArray<D3DMesh::PaletteEntry>& palette = mesh->mBonePalettes[p];
            const DCArray<int32_t>& map = instance.mBonePaletteJointIndices[p];
            for (int32_t e = 0; e < palette.GetSize() && e < map.GetSize(); ++e) {
                const D3DMesh::PaletteEntry& entry = palette[e];
                const int32_t joint = map[e];
                // A bone the skeleton lacks (-1) has no joint matrix to read.
                if (entry.mNumVerts <= 0 || joint < 0 || joint >= jointCount) continue;
                const Vector3 c = TransformPoint(joints[joint], entry.mBoundingSphere.mCenter);
                const float r = entry.mBoundingSphere.mRadius;
                box.AddPoint(c - Vector3(r, r, r));
                box.AddPoint(c + Vector3(r, r, r));
                ++count;
            }
        }
    };
    add(object.mBaseMeshInstance);
    for (const RenderMeshInstance& instance : object.mMeshInstanceList) add(instance);
    if (count > 0) object.mAnimatedBoundingBox = box;
    object.mSkinnedBoundsFrame = frame;
}

void MeshRenderObject::PropagateDirtyFlags(RenderObject_Mesh& object) {
    const uint32_t bits = object.GetDirtyFlags();
    auto propagate = [&](RenderMeshInstance& instance) {
        for (RenderTriangleSetInstance& set : instance.mTriangleSets) {
            set.mDirty |= bits;
            const int32_t g = set.mLightGroupInstanceIndex;
            if (g >= 0 && g < object.mLightGroupInstances.GetSize())
                set.mDirty |= object.mLightGroupInstances[g].mDirtyFlags;
        }
    };
    propagate(object.mBaseMeshInstance);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) propagate(instance);
}

Sphere MeshRenderObject::GetWorldBoundingSphere(RenderObject_Mesh& object) {
    Transform world;
    if (Agent* agent = object.mpAgent.get()) world = agent->GetWorldTransform();
    Sphere out = object.mLocalBoundingSphere;
    out.mCenter = world.TransformPoint(out.mCenter);
    return out;
}

float MeshRenderObject::GetAverageVertexAlpha(RenderObject_Mesh& object) {
    double weighted = 0.0;
    double vertices = 0.0;
    auto add = [&](const RenderMeshInstance& instance) {
        const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (!mesh) return;
        const int32_t n = mesh->GetVertexCount();
        if (n <= 0) return;
        weighted += double(mesh->GetAverageVertexAlpha()) * n;
        vertices += n;
    };
    add(object.mBaseMeshInstance);
    for (const RenderMeshInstance& instance : object.mMeshInstanceList) add(instance);
    return vertices > 0.0 ? float(weighted / vertices) : 0.0f;
}

void MeshRenderObject::RemoveAnimationValues(RenderObject_Mesh& object, PlaybackController* controller) {
    auto remove = [controller](RenderMeshInstance& instance) {
        for (RenderVertexAnimationInstance& v : instance.mVertexAnimationInstances) {
            if (v.mpPositionValue) v.mpPositionValue->RemoveValues(controller);
            if (v.mpNormalValue) v.mpNormalValue->RemoveValues(controller);
        }
    };
    remove(object.mBaseMeshInstance);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) remove(instance);
    for (RenderTextureInstance& t : object.mTextureInstances[D3DMesh::eMeshTexDiffuse])
        if (t.mpAnimatedValues)
            for (AnimationValueInterfaceBase* mixer : t.mpAnimatedValues->mMixers)
                if (mixer) mixer->RemoveValues(controller);
}

float MeshRenderObject::ComputeLightFade(LightInstance* light, const Vector3& position, float range) {
    if (range > 3.0f) return 1.0f;
    if (!light) return 0.0f;
    const float d = (light->GetPosition() - position).Length();
    const float inner = light->mMinDistance;
    const float outer = light->mMaxDistance;
    const float span = std::max(outer - inner, 0.01f);
    auto f = [&](float s) { return std::max(1.0f - std::max(s - inner, 0.0f) / span, 0.0f); };
    const float a0 = f(std::max(d - range, 0.0f));
    const float b0 = f(d + range);
    const float a = a0 * a0;
    const float b = b0 * b0;
    const float angle = std::atan2(range, std::max(d, 0.000001f));
    return std::clamp(angle * 5.7295775f + std::fabs(b - a) * 10.0f - 1.0f, 0.0f, 1.0f);
}
