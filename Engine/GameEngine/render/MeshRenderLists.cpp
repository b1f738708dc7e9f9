// The mesh render object's render instances: one call per pass of one view culls the object,
// refreshes its skeleton, lights and dirty state, builds the blocks its instances share and
// hands every triangle set of every visible mesh instance to AddTriangleSet, which refreshes
// the set's cached blocks and pushes one instance into each list the pass asks for.
#include <algorithm>
#include <cmath>

#include "core/Matrix4.h"
#include "core/ThreadScratch.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "render/ObjectParameters.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/RenderTexture.h"
#include "render/ScreenParameters.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/D3DMesh.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Scene.h"
#include "scene/SkeletonInstance.h"

// The blocks a triangle set keeps between frames; rebuilt when its dirty bits say so.
struct MeshSetDrawBlocks {
    MaterialParams material;
    TextureParams texture;
    ShadingParams shading;
};

namespace {

using TriSet = D3DMeshTriangleSet;

// Render-instance lists of the mesh passes.
enum MeshListIndex : int32_t {
    eMeshList_PrePass = 0,
    eMeshList_Mask = 1,
    eMeshList_LightMap = 2,
    eMeshList_Opaque = 3,
    eMeshList_Blended = 4,
    eMeshList_Velocity = 5,
    eMeshList_GlowSource = 6,
    eMeshList_Shadow = 7,
    eMeshList_Glow = 8,
};

// Pass kinds: the slots of a triangle set's effects.
enum MeshListKind : int32_t {
    eMeshKind_Main = 0,
    eMeshKind_PreZ = 1,
    eMeshKind_GBuffer = 2,
    eMeshKind_Outline = 3,
    eMeshKind_OutlineGBuffer = 4,
    eMeshKind_Shadow = 5,
    eMeshKind_Velocity = 6,
    eMeshKind_Glow = 7,
    eMeshKind_LightMap = 8,
};

constexpr uint32_t kMeshListOutline = 0x200000;
constexpr uint32_t kMeshListOutline2 = 0x100000;
constexpr uint32_t kMeshListOutlinePrePass = 0x80000;
constexpr uint32_t kMeshListOutlinePerspective = 0x800000;
constexpr uint32_t kMeshListVarianceShadow = 0x20; // "_SHDW"
constexpr int32_t kMeshListSuppressFrames = 40;

void MeshListStamp(HandleBase& handle) {
    if (HandleObjectInfo* record = handle.GetHandleObjectInfo()) record->StampLastUse();
}

// The loaded mesh of an instance (loading it on demand), stamped as used; null otherwise.
D3DMesh* MeshListMesh(RenderMeshInstance& instance) {
    if (instance.mhD3DMesh.IsEmpty()) return nullptr;
    D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    if (mesh) MeshListStamp(instance.mhD3DMesh);
    return mesh;
}

// The object's texture instance of kind that the set's texture index maps to; null for none
// or for a mapping outside the object's instances.
RenderTextureInstance* MeshListTexture(RenderObject_Mesh& object, const RenderMeshInstance& instance,
                                       const TriSet& set, int32_t kind) {
    const int32_t index = set.mTxIndex[kind];
    if (index < 0) return nullptr;
    const DCArray<int32_t>& map = instance.mTextureIndices[kind];
    if (index >= map.GetSize()) return nullptr;
    const int32_t slot = map[index];
    DCArray<RenderTextureInstance>& textures = object.mTextureInstances[kind];
    return slot >= 0 && slot < textures.GetSize() ? &textures[slot] : nullptr;
}

K3Texture* MeshListResolve(RenderTextureInstance* t) { return t ? MeshRenderObject::GetTexture(*t) : nullptr; }

// Plane in world space to the local space of matrix (row-vector placement).
void MeshListTransformPlanes(float (&planes)[6][4], const Matrix4& m) {
    for (auto& p : planes) {
        float out[4];
        for (int j = 0; j < 4; ++j) out[j] = m.m[j][0] * p[0] + m.m[j][1] * p[1] + m.m[j][2] * p[2] + m.m[j][3] * p[3];
        for (int j = 0; j < 4; ++j) p[j] = out[j];
    }
}

bool MeshListSphereCulled(const float (&planes)[6][4], const Vector3& c, float r) {
    for (const auto& p : planes)
        if (-r > p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3]) return true;
    return false;
}

bool MeshListBoxCulled(const float (&planes)[6][4], const BoundingBox& box) {
    for (const auto& p : planes) {
        bool allOut = true;
        for (int i = 0; i < 8 && allOut; ++i) {
            const Vector3 c((i & 4) ? box.mMax.x : box.mMin.x, (i & 2) ? box.mMax.y : box.mMin.y,
                            (i & 1) ? box.mMax.z : box.mMin.z);
            allOut = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] <= 0.0f;
        }
        if (allOut) return true;
    }
    return false;
}

Matrix4 MeshListViewProjection(Camera* camera) { return camera->GetViewMatrix() * camera->GetProjectionMatrix(); }

Vector3 MeshListForward(Camera* camera) { return QuaternionRotateVector(Vector3(0, 0, 1), camera->GetTransform().mRot); }

// The UV transform of a texture instance with the mesh's scale for its kind.
void MeshListUVTransform(const RenderTextureInstance& t, K3Texture* texture, const Vector2& meshScale,
                         Vector2& offset, Vector2& scale) {
    offset = Vector2(t.mMoveU, t.mMoveV);
    scale = Vector2(t.mScaleU * meshScale.x, t.mScaleV * meshScale.y);
    if (texture) {
        offset = Vector2(offset.x + texture->mUVOffset.x, offset.y + texture->mUVOffset.y);
        scale = Vector2(scale.x * texture->mUVScale.x, scale.y * texture->mUVScale.y);
    }
}

uint32_t MeshListSortClass(bool isAlpha, int32_t blend) {
    if (isAlpha) return 2;
    switch (blend) {
    case TriSet::eBlendModeAlpha:
    case TriSet::eBlendModeAdd:
    case TriSet::eBlendModeMultiply:
    case TriSet::eBlendModeInvMultiply:
    case TriSet::eBlendModeAlphaAdd:
    case TriSet::eBlendModeAlphaSubtract: return 2;
    case TriSet::eBlendModeAlphaAlphaTest:
    case TriSet::eBlendModeAlphaTest:
    case TriSet::eBlendModeInvAlphaTest:
    case TriSet::eBlendModeAlphaInvAlphaTest: return 1;
    default: return 0;
    }
}

bool MeshListAlphaTested(int32_t blend) {
    return blend == TriSet::eBlendModeAlphaAlphaTest || blend == TriSet::eBlendModeAlphaTest ||
           blend == TriSet::eBlendModeInvAlphaTest || blend == TriSet::eBlendModeAlphaInvAlphaTest;
}

// The shadow-casting lights of the instance's group.
int32_t MeshListShadowLights(const LightGroupInstance& g) {
    int32_t n = 0;
    if (const LightGroup* group = g.GetGroup())
        for (const Ptr<LightInstance>& light : group->mLights)
            if (light && light->CastsShadows()) ++n;
    return n;
}

// A frame-heap copy of w drawing with the effect of kind; null when the heap is full.
RenderInstance* MeshListCopy(const RenderInstance& w, RenderTriangleSetInstance& setInstance, int32_t kind,
                             uint32_t variance) {
    RenderInstance* r = NewRenderInstance(&w);
    if (r) r->mpEffect = MeshRenderObject::GetTriangleSetEffect(setInstance.mEffects, kind, variance);
    return r;
}

} // namespace

// ---- lookups

SkeletonInstance* MeshRenderObject::GetSkeletonInstance(RenderObject_Mesh& object) {
    if (!object.mSharedSkeletonAgentName.IsEmpty())
        if (Agent* shared = Agent::FindByName(object.mSharedSkeletonAgentName))
            if (shared->mpNode) return shared->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    Agent* agent = object.mpAgent.get();
    return agent && agent->mpNode ? agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false) : nullptr;
}

void MeshRenderObject::GetShadowCasterBounds(RenderObject_Mesh& object, Vector3& centre, Vector3 (&corners)[8]) {
    PrepareToDraw(object);
    if (SkeletonInstance* skeleton = GetSkeletonInstance(object)) UpdateFromSkeleton(object, skeleton);
    Transform world;
    if (Agent* agent = object.mpAgent.get()) world = agent->GetWorldTransform();
    Matrix4 m;
    MatrixTransformation(m, object.mAxisScale * object.mObjectScale, world.mRot, world.mTrans);
    const Vector3 lo = object.mAnimatedBoundingBox.mMin, hi = object.mAnimatedBoundingBox.mMax;
    const Vector3 local[8] = {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z},
                              {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}};
    Vector3 sum;
    for (int i = 0; i < 8; ++i) {
        corners[i] = TransformPoint(m, local[i]);
        sum += corners[i];
    }
    centre = sum * 0.125f;
}

void MeshRenderObject::ReleaseTriangleSetBlocks(RenderMeshInstance& instance) {
    for (RenderTriangleSetInstance& set : instance.mTriangleSets) {
        delete set.mpDrawBlocks;
        set.mpDrawBlocks = nullptr;
    }
}

// ---- one object

void MeshRenderObject::AddToRenderLists(RenderObject_Mesh& object, RenderPassContext& pass) {
    if (!object.mbDraw || !RenderDevice::Exists()) return;
    PrepareToDraw(object);
    if (object.mMeshInstanceList.GetSize() == 0 && !object.mBaseMeshInstance.mhD3DMesh.IsLoaded()) return;
    Camera* camera = pass.mpCamera;
    if (!camera || !pass.mpLists) return;
    // An object without an agent stands at the origin.
    Agent* agent = object.mpAgent.get();

    const int32_t quality = GetEffectQuality();
    Scene* scene = agent ? agent->mpScene : object.mpScene.get();
    const Transform agentWorld = agent ? agent->GetWorldTransform() : Transform();
    Transform cullTransform = agentWorld;

    SkeletonInstance* skeleton = GetSkeletonInstance(object);
    if (skeleton) {
        UpdateFromSkeleton(object, skeleton);
        for (SklNodeData& joint : skeleton->mNodes) {
            if (joint.mNode.mName != Symbol("root")) continue;
            const Transform rootWorld = joint.mNode.GetWorldTransform();
            Transform skeletonWorld;
            if (Agent* owner = skeleton->mpAgent.get()) skeletonWorld = owner->GetWorldTransform();
            const Quaternion invSkel = skeletonWorld.mRot.Conjugate();
            const Transform relative{invSkel * rootWorld.mRot,
                                     QuaternionRotateVector(rootWorld.mTrans - skeletonWorld.mTrans, invSkel)};
            const Quaternion invRest = joint.mRestXform.mRot.Conjugate();
            const Transform restInverse{invRest, QuaternionRotateVector(Vector3() - joint.mRestXform.mTrans, invRest)};
            cullTransform = agentWorld.Compose(relative).Compose(restInverse);
            break;
        }
    }
    UpdateWorldTransform(object, agentWorld);

    float planes[6][4];
    const auto& frustum = camera->GetFrustumPlanes();
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) planes[i][j] = frustum[i][j];
    Matrix4 placement;
    MatrixTransformation(placement, object.mRenderScale, cullTransform.mRot, cullTransform.mTrans);
    MeshListTransformPlanes(planes, placement);

    bool visible = true;
    if (object.mbCulling) {
        const float r = object.mRenderScaleMax * object.mLocalBoundingSphere.mRadius;
        visible = !MeshListSphereCulled(planes, object.mLocalBoundingSphere.mCenter, r) &&
                  !MeshListBoxCulled(planes, object.mLocalBoundingBox);
    }
    const bool loadFull = RenderDevice::RenderPrefs::Get().mbForceLoadFullTextures;
    if (!loadFull && (pass.mPassFlags & 0x8)) RequestTextureLods(object, visible, camera);
    if (!visible) return;

    if (quality != object.mEffectQuality) {
        object.SetDirtyFlags(RenderObject_Mesh::kAllDirty);
        object.mEffectQuality = quality;
        for (LightGroupInstance& g : object.mLightGroupInstances) g.Reset();
    }
    auto stampVisible = [](RenderMeshInstance& instance) {
        if (instance.mbVisible) MeshListMesh(instance);
    };
    stampVisible(object.mBaseMeshInstance);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) stampVisible(instance);
    TouchTextures(object, loadFull, pass.mbRenderToTexture);

    ThreadScratch::ScopedMark mark;
    if (object.GetDirtyFlags() & RenderObject_Mesh::eDirtyLightGroups) ResetLightGroupBounds(object);
    bool lightsUpdated = false;
    for (LightGroupInstance& g : object.mLightGroupInstances) {
        if (!g.mbNeedsUpdate) continue;
        UpdateLightGroupInstance(object, g, object.mbHasDeformableMesh);
        g.mDirtyFlags |= RenderObject_Mesh::eDirtyLighting;
        g.mbNeedsUpdate = false;
        lightsUpdated = true;
    }
    if (lightsUpdated || object.GetDirtyFlags() != 0) PropagateDirtyFlags(object);

    // Motion blur: a cut, jump or turn of the camera suppresses it for a while.
    bool motionBlur = false;
    if ((pass.mPassFlags & 0x20) && object.mbMotionBlurEnabled) {
        if (camera->IsFXMotionBlurEnabled()) {
            motionBlur = true;
            bool cut = camera != object.mPrevCamera;
            if (!cut && camera->IsFXMotionBlurMovementThresholdEnabled())
                cut = (camera->GetTransform().mTrans - object.mPrevCameraPosition).Length() >
                      camera->GetFXMotionBlurMovementThreshold();
            if (!cut && camera->IsFXMotionBlurRotationThresholdEnabled()) {
                const float degrees = std::min(std::fabs(camera->GetFXMotionBlurRotationThreshold()), 180.0f);
                cut = degrees * 3.14159265f / 180.0f > std::fabs(Dot(MeshListForward(camera), object.mPrevCameraForward));
            }
            if (cut) {
                motionBlur = false;
                object.mMotionBlurSuppressFrames = kMeshListSuppressFrames;
            }
        }
        if (object.mMotionBlurSuppressFrames != 0) {
            --object.mMotionBlurSuppressFrames;
            motionBlur = false;
        }
    }

    const Vector3 centre = TransformPoint(object.mWorldMatrix, object.mLocalBoundingSphere.mCenter);
    const Matrix4& view = camera->GetViewMatrix();
    const float depth = -(view.m[0][2] * centre.x + view.m[1][2] * centre.y + view.m[2][2] * centre.z + view.m[3][2]);

    RenderInstance templ;
    LinearHeap& heap = GetRenderFrameHeap();
    auto* cameraBlock = heap.New<CameraParams>();
    auto* objectBlock = heap.New<SkinningParams>();
    auto* screenBlock = heap.New<ScreenParams>();
    if (!cameraBlock || !objectBlock || !screenBlock) {
        NoteRenderFrameHeapFailure();
        return;
    }
    const int32_t facing = object.mCamFacingType.mCameraFacingType;
    cameraBlock->SetWorldMatrix(agent, camera, object.mbCameraFacing, facing);
    bool fog = object.mbFogOverride ? object.mbFogEnabled : scene && scene->mRenderSettings.mbFogEnabled;
    const Color fogColor = object.mbFogOverride ? object.mFogColor : scene ? scene->mRenderSettings.mFogColor : Color();
    const float fogNear = object.mbFogOverride ? object.mFogNear : scene ? scene->mRenderSettings.mFogNear : 0.0f;
    const float fogFar = object.mbFogOverride ? object.mFogFar : scene ? scene->mRenderSettings.mFogFar : 0.0f;
    if (fog && object.mLocalBoundingSphere.mRadius + depth >= fogNear) cameraBlock->SetFog(fogNear, fogFar, fogColor);
    if (pass.mPassFlags & 0x20) {
        if (motionBlur)
            cameraBlock->SetPreviousWorldViewProjection(object.mPrevWorldTransform, object.mPrevCamera,
                                                        object.mbCameraFacing, facing, object.mPrevViewProjection);
        else
            cameraBlock->SetPreviousWorldViewProjection(agentWorld, camera, object.mbCameraFacing, facing,
                                                        MeshListViewProjection(camera));
    }
    cameraBlock->UpdateVariance();
    templ.mpParamBlocks[eEffectParameterGroup_Camera] = cameraBlock;
    objectBlock->SetScale(object.mAxisScale * object.mObjectScale);
    templ.mpParamBlocks[eEffectParameterGroup_Object] = objectBlock;
    screenBlock->UpdateHash();
    templ.mpParamBlocks[eEffectParameterGroup_Screen] = screenBlock;

    AddMeshInstance(object, object.mBaseMeshInstance, pass, planes, templ, depth, skeleton, motionBlur);
    for (RenderMeshInstance& instance : object.mMeshInstanceList)
        AddMeshInstance(object, instance, pass, planes, templ, depth, skeleton, motionBlur);

    if (lightsUpdated)
        for (LightGroupInstance& g : object.mLightGroupInstances) g.mDirtyFlags = 0;
    object.ClearAllDirtyFlags();

    if (pass.mPassFlags & 0x8) {
        object.mPrevWorldTransform = agentWorld;
        object.mPrevCamera = camera;
        object.mPrevObjectScale = object.mObjectScale;
        object.mPrevAxisScale = object.mAxisScale;
        object.mPrevViewProjection = MeshListViewProjection(camera);
        object.mPrevCameraPosition = camera->GetTransform().mTrans;
        object.mPrevCameraForward = MeshListForward(camera);
    }
}

void MeshRenderObject::AddMeshInstance(RenderObject_Mesh& object, RenderMeshInstance& instance, RenderPassContext& pass,
                                       const float (&planes)[6][4], const RenderInstance& templ, float depth,
                                       SkeletonInstance* skeleton, bool motionBlur) {
    if (!instance.mbVisible) return;
    D3DMesh* mesh = MeshListMesh(instance);
    if (!mesh || !instance.mbSetUp) return;
    ThreadScratch::ScopedMark mark;
    if (instance.mbVertexArraysStale) BuildMeshInstanceVertexArrays(instance, *mesh);
    Matrix4** palettes = nullptr;
    if (mesh->mFlags.Test(D3DMesh::eDeformable)) {
        PrepareDeformableMesh(instance);
        palettes = BuildLocalTransformPalettes(object, *mesh, pass.mpCamera);
    }
    const int32_t count = std::min(mesh->mTriangleSets.GetSize(), instance.mTriangleSets.GetSize());
    for (int32_t i = 0; i < count; ++i)
        AddTriangleSet(object, pass.mPassFlags, instance, planes, templ, pass.mpCamera, skeleton, palettes, i + 2, depth,
                       mesh->mTriangleSets[i], instance.mTriangleSets[i], *pass.mpLists, pass.mbRenderToTexture,
                       motionBlur);
}

// ---- one triangle set

bool MeshRenderObject::AddTriangleSet(RenderObject_Mesh& object, uint32_t passFlags, RenderMeshInstance& instance,
                                      const float (&planes)[6][4], const RenderInstance& templ, Camera* camera,
                                      SkeletonInstance* skeleton, Matrix4** localPalettes, int32_t order, float depth,
                                      const D3DMeshTriangleSet& set, RenderTriangleSetInstance& setInstance,
                                      RenderInstanceLists& lists, bool renderingIntoTexture, bool motionBlur) {
    D3DMesh* mesh = MeshListMesh(instance);
    if (!mesh || set.mbSkippedByDraw) return false;
    // A new set instance starts with every dirty bit, so its blocks are filled before use.
    if (!setInstance.mpDrawBlocks) setInstance.mpDrawBlocks = new MeshSetDrawBlocks;
    MeshSetDrawBlocks& blocks = *setInstance.mpDrawBlocks;
    Agent* agent = object.mpAgent.get();
    Scene* scene = agent ? agent->mpScene : object.mpScene.get();

    // Material inputs.
    const float alpha = object.mAlphaStreamValue * object.mAlphaMultiply;
    const bool partialAlpha = object.mbConstantAlpha && alpha >= 0.0f && alpha < 1.0f;
    bool depthWriteForAlpha;
    if (object.mbConstantAlpha && object.mbZ3DAlpha && object.mbZWrite && (alpha == 0.0f || alpha == 1.0f))
        depthWriteForAlpha = true;
    else
        depthWriteForAlpha = object.mbForceAsAlpha ? object.mbZWrite : object.mbZWriteAlpha;
    const bool lowQuality = object.mEffectQuality != 0;
    bool ambientOcclusion = scene && scene->mRenderSettings.mbAmbientOcclusionEnabled;

    if (!mesh->mFlags.Test(D3DMesh::eDeformable) && object.mbCulling &&
        MeshListSphereCulled(planes, set.mBoundingSphere.mCenter, object.mRenderScaleMax * set.mBoundingSphere.mRadius))
        return false;

    Vector3 colourScale = object.mRenderScale;
    Vector3 textureScale(1.0f, 1.0f, 1.0f);
    Color diffuse(object.mDiffuseColor.r * set.mDiffuseColor.r, object.mDiffuseColor.g * set.mDiffuseColor.g,
                  object.mDiffuseColor.b * set.mDiffuseColor.b, object.mDiffuseColor.a * set.mDiffuseColor.a);
    float alphaRef = object.mSortedAlphaRef;
    float glow = set.mGlowIntensity;
    int32_t blend = set.mAlphaMode;
    float alphaFactor = 1.0f, lightIntensity = 1.0f, specularIntensity = 1.0f;
    int32_t lightGroupInstance = -1;
    int32_t textureAlpha = 0;

    RenderTextureInstance* t = MeshListTexture(object, instance, set, D3DMesh::eMeshTexDiffuse);
    if (t) {
        if (t->mbHidden) return false;
        if (t->mGlowIntensity >= 0.0f) glow = t->mGlowIntensity;
        if (t->mAlphaRef >= 0.0f) alphaRef = t->mAlphaRef;
        colourScale = Vector3(colourScale.x * t->mShaderScale.x, colourScale.y * t->mShaderScale.y,
                              colourScale.z * t->mShaderScale.z);
        textureScale = t->mShaderScale;
        const Color& c = t->mLightColorDiffuse;
        const float k = t->mLightIntensityDiffuse;
        diffuse = Color(diffuse.r * c.r * k, diffuse.g * c.g * k, diffuse.b * c.b * k, diffuse.a * c.a * k);
        alphaFactor = t->mAlpha;
        lightIntensity = t->mLightIntensity;
        specularIntensity = t->mLightIntensitySpecular;
        lightGroupInstance = t->mLightGroupInstanceIndex;
        if (t->mAlphaMode >= 0) blend = t->mAlphaMode;
        if (K3Texture* texture = MeshListResolve(t)) textureAlpha = texture->GetAlphaMode();
    }
    blend = AdjustBlendModeForAlpha(BlendMode(blend), partialAlpha, false);
    const bool mirrored = colourScale.x * colourScale.y * colourScale.z < 0.0f;
    const bool isAlpha = (blend != TriSet::eBlendModeNormal && blend != TriSet::eBlendModeAlphaTest) ||
                         object.mbConstantAlpha || object.mbForceAsAlpha;
    const bool depthPreAlpha =
        object.mbZ3DAlpha && !set.mFlags.Test(TriSet::eFlagOverride3DAlpha) && isAlpha && !depthWriteForAlpha;
    const bool maskWriteOn = object.mMaskWrite != 1;
    const bool maskTestOn = object.mMaskTest != 1;
    if (!partialAlpha && !set.mFlags.Test(TriSet::eFlagVertexAlpha) && textureAlpha == 0 &&
        (blend == TriSet::eBlendModeAlpha || blend == TriSet::eBlendModeAlphaAlphaTest ||
         blend == TriSet::eBlendModeAlphaTest))
        blend = TriSet::eBlendModeNormal;
    const bool prePass = (passFlags & 0x1) && object.mbZWrite && !isAlpha;
    ambientOcclusion = ambientOcclusion && prePass && !lowQuality;

    RenderInstance w = templ;
    const uint32_t flags = set.mFlags.mFlags;

    // Object block of skinned sets.
    if (setInstance.mFeatures & eEffectFeature_Skinning) {
        auto* skin = GetRenderFrameHeap().New<SkinningParams>();
        if (!skin) {
            NoteRenderFrameHeapFailure();
            return false;
        }
        w.mpParamBlocks[eEffectParameterGroup_Object] = skin;
        const int32_t palette = set.mBonePaletteIndex;
        const int32_t localPalette = set.mLocalTransformPaletteIndex;
        if (skeleton && palette >= 0 && palette < instance.mBonePaletteJointIndices.GetSize()) {
            const DCArray<int32_t>& joints = instance.mBonePaletteJointIndices[palette];
            Matrix4 local;
            MatrixScaling(local, 0.0f);
            const bool hasLocal = localPalettes && localPalette >= 0 && set.mLocalTransformIndex >= 0;
            if (hasLocal) local = localPalettes[localPalette][set.mLocalTransformIndex];
            skin->SetFromSkeleton(*skeleton, joints.GetSize() ? &joints[0] : nullptr, joints.GetSize(), textureScale,
                                  object.mRenderScale, local, hasLocal);
        } else if (localPalettes && localPalette >= 0) {
            skin->SetFromLocalTransforms(localPalettes[localPalette], mesh->mLocalTransformPalettes[localPalette].GetSize(),
                                         object.mAxisScale);
        } else {
            skin->SetIdentity();
        }
    }

    // Lighting block.
    int32_t lightCount = 0;
    bool shadowVariance = false;
    // The stencil value a receiver leaves: its group's shadow-layer bits, which the layer
    // stencil of each shadow-casting light tests (a count of lights would name no layer).
    uint32_t shadowBits = 0;
    if (lightGroupInstance >= 0 && lightGroupInstance < object.mLightGroupInstances.GetSize() && (passFlags & 0x8)) {
        LightGroupInstance& g = object.mLightGroupInstances[lightGroupInstance];
        if (object.mbReceiveShadowsNew) {
            lightCount = MeshListShadowLights(g);
            shadowVariance = lightCount > 0 && prePass;
            if (lightCount > 0 && g.GetGroup()) shadowBits = g.GetGroup()->mShadowChannelMask & 0x3F;
        }
        if (setInstance.mDirty & RenderObject_Mesh::eDirtyLighting) {
            const Color& e = object.mConstantEmission;
            const Color emission(diffuse.r * e.r, diffuse.g * e.g, diffuse.b * e.b, diffuse.a * e.a);
            float lightMapScale = 1.0f;
            if (K3Texture* lm = MeshListResolve(MeshListTexture(object, instance, set, D3DMesh::eMeshTexLightmap)))
                lightMapScale = lm->mHDRLightmapScale;
            blocks.shading.SetupLighting(agent, object.mWorldMatrix, g, emission, lightIntensity, diffuse,
                                         specularIntensity, lightMapScale, ambientOcclusion, false, &set);
            blocks.shading.UpdateHash();
            setInstance.mDirty &= ~uint32_t(RenderObject_Mesh::eDirtyLighting);
        }
        w.mpParamBlocks[eEffectParameterGroup_Lighting] = &blocks.shading;
    }

    // Material block: main passes only.
    if (passFlags & 0x8) {
        MaterialParams& material = blocks.material;
        if (setInstance.mDirty & RenderObject_Mesh::eDirtyMaterial) {
            const float alphaValue = (object.mbConstantAlpha ? alpha : 1.0f) * alphaFactor;
            RenderTextureInstance* detail = MeshListTexture(object, instance, set, D3DMesh::eMeshTexDetailMap);
            const float viewValue = detail ? detail->mAlpha : 1.0f;
            material.Setup(&set, alphaValue, alphaRef, ambientOcclusion, &object);
            material.mGlowIntensity = glow;
            material.SetOutlineScale(camera, (flags & kMeshListOutlinePerspective) != 0, viewValue);
            if ((flags & kMeshListOutline2) && (flags & kMeshListOutline)) {
                const float size = std::max(0.0f, set.mToonOutlineSize * 0.5f + object.mToonOutlineSizeOffset);
                const float minZ = std::min(object.mToonMinZConstOutlineSizeMax, set.mToonMinZConstOutlineSize);
                const float maxZ = std::max(object.mToonMaxZConstOutlineSizeMin, set.mToonMaxZConstOutlineSize);
                material.SetSilhouetteParams(size, minZ, maxZ);
            }
            if (set.mTxIndex[D3DMesh::eMeshTexToonLookup] >= 0) {
                K3Texture* toon = MeshListResolve(MeshListTexture(object, instance, set, D3DMesh::eMeshTexToonLookup));
                material.mToonShadeStep = toon ? toon->mToonGradientCutoff : 0.0f;
            } else {
                // A toon set without shades would divide by zero: it gets no cutoff.
                const bool shaded = set.mFlags.Test(TriSet::eFlagToonRendering) && set.mToonShades > 0;
                material.mToonShadeStep = shaded ? 1.0f / float(set.mToonShades) + 0.00390625f : 0.0f;
            }
            if (RenderTextureInstance* bump = MeshListTexture(object, instance, set, D3DMesh::eMeshTexNormalMap))
                material.mBumpScale *= bump->mBumpScale;
            if (RenderTextureInstance* bump = MeshListTexture(object, instance, set, D3DMesh::eMeshTexDetailNormalMap))
                material.mDetailBumpScale *= bump->mBumpScale;
            material.UpdateHash();
            setInstance.mDirty &= ~uint32_t(RenderObject_Mesh::eDirtyMaterial);
        }
        if ((flags & kMeshListOutline) && !(flags & kMeshListOutline2)) {
            material.UpdateOutlineFade(&set, agent ? agent->GetWorldPos() : Vector3(), camera);
            material.UpdateHash();
        }
        w.mpParamBlocks[eEffectParameterGroup_Material] = &material;
    }

    // Texture block.
    TextureParams& textures = blocks.texture;
    if (setInstance.mDirty & RenderObject_Mesh::eDirtyTextures) {
        auto kindTexture = [&](int32_t kind) { return MeshListResolve(MeshListTexture(object, instance, set, kind)); };
        if (t) {
            K3Texture* texture = MeshListResolve(t);
            textures.SetDiffuseMap(texture);
            if (set.mUVGenMode == TriSet::eUVGENPositionCameraSpace) {
                Camera* active = scene ? scene->GetActiveCamera() : nullptr;
                textures.SetScreenProjection(active, agent, active ? active->GetAspectRatio() : 1.0f,
                                             set.mUVScreenSpaceScaling, Vector3(),
                                             set.mFlags.Test(TriSet::eFlagUVScreenSpaceZoom));
            } else {
                Vector2 offset, scale;
                MeshListUVTransform(*t, texture, mesh->mDiffuseScale, offset, scale);
                textures.SetUVTransform0(offset, scale, Vector2(t->mScaleOriginU, t->mScaleOriginV),
                                         Vector2(t->mShearU, t->mShearV), Vector2(t->mShearOriginU, t->mShearOriginV),
                                         t->mRotate, Vector2(t->mRotateOriginU, t->mRotateOriginV));
            }
        }
        if (RenderTextureInstance* d = MeshListTexture(object, instance, set, D3DMesh::eMeshTexDetailMap)) {
            K3Texture* texture = MeshListResolve(d);
            Vector2 offset, scale;
            MeshListUVTransform(*d, texture, mesh->mDetailScale, offset, scale);
            textures.SetDetailMap(texture);
            textures.SetUVTransform1(offset, scale, Vector2(d->mScaleOriginU, d->mScaleOriginV),
                                     Vector2(d->mShearU, d->mShearV), Vector2(d->mShearOriginU, d->mShearOriginV),
                                     d->mRotate, Vector2(d->mRotateOriginU, d->mRotateOriginV));
            if (set.mTxIndex[D3DMesh::eMeshTexDetailNormalMap] >= 0)
                textures.SetDetailNormalMap(kindTexture(D3DMesh::eMeshTexDetailNormalMap));
        }
        auto mapTransform = [](K3Texture* texture, const Vector2& meshScale, Vector2& offset, Vector2& scale) {
            offset = texture ? texture->mUVOffset : Vector2(0.0f, 0.0f);
            scale = texture ? Vector2(meshScale.x * texture->mUVScale.x, meshScale.y * texture->mUVScale.y) : meshScale;
        };
        if (set.mTxIndex[D3DMesh::eMeshTexLightmap] >= 0) {
            K3Texture* texture = kindTexture(D3DMesh::eMeshTexLightmap);
            Vector2 offset, scale;
            mapTransform(texture, mesh->mLightMapScale, offset, scale);
            textures.SetLightMap(texture);
            textures.SetLightmapTransform(offset, scale);
        }
        if (set.mTxIndex[D3DMesh::eMeshTexStaticShadowMap] >= 0) {
            K3Texture* texture = kindTexture(D3DMesh::eMeshTexStaticShadowMap);
            Vector2 offset, scale;
            mapTransform(texture, mesh->mShadowMapScale, offset, scale);
            textures.SetStaticShadowMap(texture);
            textures.SetShadowmapTransform(offset, scale);
        }
        if (set.mTxIndex[D3DMesh::eMeshTexNormalMap] >= 0) textures.SetNormalMap(kindTexture(D3DMesh::eMeshTexNormalMap));
        if (set.mTxIndex[D3DMesh::eMeshTexSpecularColor] >= 0)
            textures.SetSpecularMap(kindTexture(D3DMesh::eMeshTexSpecularColor));
        if (set.mTxIndex[D3DMesh::eMeshTexEnvMap] >= 0) textures.SetReflectionMap(kindTexture(D3DMesh::eMeshTexEnvMap));
        if (set.mTxIndex[D3DMesh::eMeshTexSubsurfaceScattering] >= 0)
            textures.SetSubsurfaceMap(kindTexture(D3DMesh::eMeshTexSubsurfaceScattering));
        if (set.mTxIndex[D3DMesh::eMeshTexToonLookup] >= 0)
            textures.SetToonLookupMap(kindTexture(D3DMesh::eMeshTexToonLookup));
        else if (set.mFlags.Test(TriSet::eFlagToonRendering))
            textures.SetToonLookupIndex(set.mToonShades);
        textures.UpdateHash();
        setInstance.mDirty &= ~uint32_t(RenderObject_Mesh::eDirtyTextures);
    }
    w.mpParamBlocks[eEffectParameterGroup_Texture] = &textures;

    // A render texture replaces the diffuse map, except while drawing into a texture.
    if (t && t->mpRenderTexture && !renderingIntoTexture)
        if (K3RenderTarget* target = t->mpRenderTexture->GetTarget()) {
            auto* copy = GetRenderFrameHeap().New<TextureParams>(textures);
            if (copy) {
                copy->SetDiffuseMap(&target->mTexture);
                copy->UpdateHash();
                w.mpParamBlocks[eEffectParameterGroup_Texture] = copy;
            }
        }

    // Render state.
    K3RenderStateBlock state;
    std::copy(std::begin(setInstance.mRenderState), std::end(setInstance.mRenderState), state.mData.begin());
    if (setInstance.mDirty & RenderObject_Mesh::eDirtyRenderState) {
        state = K3RenderStateBlock::GetDefault();
        state.SetField(eRenderState_ZEnable, object.mbZTest ? 1 : 0);
        state.SetField(eRenderState_ZFunc, uint32_t(object.mZFunc.mZTestType - 1));
        const bool toon = set.mFlags.Test(TriSet::eFlagToonRendering);
        state.SetField(eRenderState_CullMode, set.mFlags.Test(TriSet::eFlagDoubleSided) && !toon ? 0 : mirrored ? 2 : 1);
        state.SetBlendMode(BlendMode(blend));
        state.SetField(eRenderState_ColorWriteMask, 7);
        if (MeshListAlphaTested(blend)) {
            const float ref = alphaRef >= 0.0f ? std::min(alphaRef, 1.0f) : 0.0f; // NaN counts as 0
            state.SetField(eRenderState_AlphaRef, uint32_t(ref * 255.0f));
        }
        if (maskTestOn && !maskWriteOn) {
            state.SetField(eRenderState_StencilEnable, 1);
            state.SetField(eRenderState_StencilFunc, eCompare_Equal);
            state.SetField(eRenderState_StencilMask, 0x40);
            state.SetField(eRenderState_StencilRef, object.mMaskTest == 2 ? 0x40 : 0);
        } else {
            state.SetField(eRenderState_StencilEnable, 0);
            state.SetField(eRenderState_StencilFunc, eCompare_Always);
        }
        std::copy(state.mData.begin(), state.mData.end(), std::begin(setInstance.mRenderState));
        setInstance.mDirty &= ~uint32_t(RenderObject_Mesh::eDirtyRenderState);
    }
    w.mRenderState = state;

    if (setInstance.mDirty & RenderObject_Mesh::eDirtyEffects) SelectTriangleSetEffects(object, instance, *mesh, scene, set, setInstance);

    const uint32_t sortClass = MeshListSortClass(isAlpha, blend);
    const int32_t colourList = sortClass ? eMeshList_Blended : eMeshList_Opaque;
    const int32_t layer = object.mRenderLayer;
    const uint64_t blendedKey = MakeBlendedSortKey(sortClass, layer, order, depth);
    const uint64_t depthKey = MakeDepthSortKey(depth);
    uint32_t variance = w.GatherParamBlocks();
    if (shadowVariance) variance |= kMeshListVarianceShadow;
    SetupTriangleSetDraw(object, w, instance, *mesh, set);

    auto push = [&](int32_t list, RenderInstance* r) {
        if (r) lists.Push(list, r);
        else NoteRenderFrameHeapFailure();
    };
    auto effectId = [](const RenderInstance* r) { return r ? GetSortKeyEffectId(r->mpEffect) : 0u; };

    // 3D alpha or the depth pre-pass.
    if (isAlpha && depthPreAlpha) {
        RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_PreZ, variance);
        if (r) {
            r->mRenderState.SetField(eRenderState_ZWriteEnable, 1);
            r->mSortKey = MakeBlendedSortKey(sortClass, layer, 0, depth);
        }
        push(colourList, r);
    } else if (prePass) {
        const int32_t maskValue = maskWriteOn ? object.mMaskWrite : object.mMaskTest;
        auto prePassInstance = [&](int32_t kind) {
            RenderInstance* r = MeshListCopy(w, setInstance, kind, variance);
            if (r) {
                r->mRenderState.SetField(eRenderState_ZWriteEnable, 1);
                r->mRenderState.SetField(eRenderState_StencilRef, shadowBits | (maskValue == 2 ? 0x40u : 0u));
                r->mRenderState.SetField(eRenderState_StencilWriteMask, maskWriteOn ? 0x7F : 0x3F);
                r->mSortKey = MakePrePassSortKey(layer, maskWriteOn, depth, effectId(r));
            }
            push(eMeshList_PrePass, r);
        };
        prePassInstance(eMeshKind_GBuffer);
        if ((flags & kMeshListOutline) && (flags & kMeshListOutline2) && shadowVariance && (flags & kMeshListOutlinePrePass))
            prePassInstance(eMeshKind_OutlineGBuffer);
    }

    // Mask.
    if (!prePass && maskWriteOn && (passFlags & 0x3)) {
        RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_PreZ, variance);
        if (r) {
            r->mRenderState.SetField(eRenderState_ZWriteEnable, 0);
            r->mRenderState.SetField(eRenderState_StencilEnable, 1);
            r->mRenderState.SetField(eRenderState_StencilFunc, eCompare_Always);
            r->mRenderState.SetField(eRenderState_StencilPass, 2);
            r->mRenderState.SetField(eRenderState_StencilRef, object.mMaskWrite == 2 ? 0x40 : 0);
            r->mRenderState.SetField(eRenderState_StencilWriteMask, 0x40);
            r->mSortKey = depthKey;
        }
        push((passFlags & 0x1) ? eMeshList_PrePass : eMeshList_Mask, r);
    }

    // Colour.
    const bool writeDepth = isAlpha ? depthWriteForAlpha : !prePass && object.mbZWrite;
    if ((passFlags & 0x8) && (writeDepth || object.mbColorWrite)) {
        RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_Main, variance);
        if (r) {
            r->mSortKey = isAlpha ? blendedKey : MakeOpaqueSortKey(sortClass, layer, effectId(r));
            if (!isAlpha && writeDepth && lowQuality) {
                r->mRenderState.SetField(eRenderState_StencilEnable, 1);
                r->mRenderState.SetField(eRenderState_StencilPass, 2);
                r->mRenderState.SetField(eRenderState_StencilRef, shadowBits);
                r->mRenderState.SetField(eRenderState_StencilWriteMask, 0x3F);
            }
            r->mRenderState.SetField(eRenderState_ZWriteEnable, writeDepth ? 1 : 0);
            r->mRenderState.SetField(eRenderState_ColorWriteMask, object.mbColorWrite ? 7 : 0);
        }
        push(colourList, r);
    }

    // Shadow map.
    if ((passFlags & 0x80) && object.mbCastShadows && set.mFlags.Test(TriSet::eFlagCastShadows)) {
        RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_Shadow, variance);
        if (r) r->mSortKey = depthKey;
        push(eMeshList_Shadow, r);
    }

    if (object.mbColorWrite) {
        if ((passFlags & 0x8) && (flags & kMeshListOutline)) {
            RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_Outline, variance);
            if (r) {
                r->mRenderState.SetField(eRenderState_ZWriteEnable, isAlpha ? 0 : object.mbZWrite ? 1 : 0);
                r->mSortKey = isAlpha ? MakeBlendedSortKey(sortClass, layer, 1, depth)
                                      : MakeOpaqueSortKey(0, -32768, effectId(r));
            }
            push(colourList, r);
        }
        if (glow > 0.0f) {
            if (passFlags & 0x40) {
                RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_Main, variance);
                if (r) r->mSortKey = depthKey;
                push(eMeshList_GlowSource, r);
            }
            if (passFlags & 0x100) {
                RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_Glow, variance);
                if (r) r->mSortKey = depthKey;
                push(eMeshList_Glow, r);
            }
        }
        if ((setInstance.mFeatures & eEffectFeature_Subsurface) && (passFlags & 0x4)) {
            RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_LightMap, variance);
            if (r) r->mSortKey = MakeOpaqueSortKey(sortClass, layer, effectId(r));
            push(eMeshList_LightMap, r);
        }
        if (motionBlur) {
            RenderInstance* r = MeshListCopy(w, setInstance, eMeshKind_Velocity, variance);
            if (r) r->mSortKey = depthKey;
            push(eMeshList_Velocity, r);
        }
    }
    return true;
}
