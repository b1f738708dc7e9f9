// One table over the descriptions of the scene data types: later scene types add rows.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/EngineHeap.h"
#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/SArray.h"
#include "meta/ValueTypes.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "scene/AudioData.h"
#include "scene/Camera.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3IndexBuffer.h"
#include "renderdevice/K3VertexBuffer.h"
#include "renderdevice/EnumMeshDebugRenderType.h"
#include "scene/MovieCaptureInfo.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/SceneMetaClasses.h"
#include "scene/SkeletonInstance.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/SoundReverbPreset.h"
#include "scene/WalkBoxes.h"

namespace {

struct DescriptionRow {
    MetaClassGetter mGetter;
    const char* mName;
    uint32_t mFlags; // besides the initialised bit
    const char* mExtension;
    std::vector<std::string> mMembers;
    std::set<int> mOperations;
    bool mNewAnswersNull;
};

const std::vector<std::string> kCameraMembers = {
    "mpAgent", "mHFOV", "mHFOVScale", "mNearClip", "mFarClip", "mDOFNear", "mDOFFar", "mDOFNearRamp",
    "mDOFFarRamp", "mbDOFEnabled", "mFXColorActive", "mFXColor", "mFXColorOpacity", "mFXLevelsActive",
    "mFXLevelsBlack", "mFXLevelsWhite", "mFXLevelsIntensity", "mFXRadialBlurActive", "mFXRadialBlurInnerRadius",
    "mFXRadialBlurOuterRadius", "mFXRadialBlurIntensity", "mFXRadialBlurTint", "mFXRadialBlurTintIntensity",
    "mFXRadialBlurScale"};

const std::vector<std::string> kArrayMembers = {"Baseclass_ContainerInterface", "mSize", "mCapacity"};
const std::set<int> kArrayOps = {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence,
                                 MetaOperation_FromString, MetaOperation_ToString,
                                 MetaOperation_PreloadDependantResources};
const std::set<int> kMapOps = {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence};
const std::set<int> kHandleOps = {MetaOperation_Serialize, MetaOperation_ObjectCrc,
                                  MetaOperation_Equivalence, MetaOperation_ConvertFrom,
                                  MetaOperation_LoadDependantResources, MetaOperation_GetObjectName,
                                  MetaOperation_CreateComputedValue, MetaOperation_FromString,
                                  MetaOperation_PreloadDependantResources};
const std::set<int> kLockOps = {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_ToString,
                                MetaOperation_FromString, MetaOperation_Equivalence, MetaOperation_ConvertFrom};
const std::set<int> kVectorOps = {MetaOperation_Serialize, MetaOperation_ToString, MetaOperation_FromString,
                                  MetaOperation_Equivalence};

const std::vector<std::string> kReverbMembers = {
    "mbEnabled", "mfRoomEffectLevel", "mfRoomEffectLevelHighFrequency", "mfRoomEffectLevelLowFrequency",
    "mfDecayTime", "mfDecayHighFrequencyRatio", "mfReflections", "mfReflectionsDelay", "mfReverb", "mfReverbDelay",
    "mfHighFrequencyReference", "mfLowFrequencyReference", "mfDiffusion", "mfDensity"};
const std::vector<std::string> kEntryMembers = {
    "mJointName", "mParentName", "mParentIndex", "mBoneLength", "mLocalPos", "mLocalQuat", "mRestXform",
    "mGlobalTranslationScale", "mLocalTranslationScale", "mAnimTranslationScale", "mResourceGroupMembership",
    "mConstraints", "mFlags"};
const std::vector<std::string> kMeshMembers = {
    "mName", "mVersion", "mFlags", "mBoundingBox", "mBoundingSphere", "mTriangleSets", "mVertexAnimations",
    "mBonePalettes", "mSkinningData", "mBoneData", "mLocalTransformPalettes", "mTriangleStripState",
    "mAnimatedVertexCount", "mTextures", "mDiffuseScale", "mLightMapScale", "mShadowMapScale", "mDetailScale",
    "mToolAnimatedVertexEntries", "mToolAnimatedVertexGroupEntries", "mToolProps"};
const std::vector<std::string> kTriangleSetMembers = {
    "mFlags", "mBonePaletteIndex", "mLocalTransformPaletteIndex", "mLocalTransformIndex", "mMinVertIndex",
    "mMaxVertIndex", "mStartIndex", "mNumPrimitives", "mBoundingBox", "mBoundingSphere", "mTxIndex", "mTriStrips",
    "mNumTotalIndices", "mfBumpHeight", "mfDetailBumpHeight", "mfEccentricity", "mSpecularColor", "mAmbientColor",
    "mToonOutlineColor", "mToonOutlineInvertColor", "mToonOutlineSize", "mToonMaxZConstOutlineSize",
    "mToonMinZConstOutlineSize", "mGlowIntensity", "mReceiveShadowIntensity", "mAlphaMode", "mfReflectivity",
    "mToonShades", "mUVGenMode", "mUVScreenSpaceScaling", "mSpecularOnAlpha", "mSubsurfaceScateringRadius",
    "mDiffuseColor"};
const std::set<int> kSerializeOnly = {MetaOperation_Serialize};
const std::set<int> kSArrayOps = {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo};

const std::vector<std::string> kRenderObjectMeshMembers = {
    "Baseclass_RenderObjectInterface", "mBaseMeshInstance", "mMeshInstanceList", "mTextureInstances",
    "mLightGroupInstances", "mbDraw", "mbCameraFacing", "mCamFacingType", "mbZTest", "mbZWrite", "mbZWriteAlpha",
    "mbZ3DAlpha", "mZFunc", "mbColorWrite", "mbCulling", "mbShowNormals", "mbShowTangents", "mbShowBitangents",
    "mbShowBounds", "mObjectScale", "mAxisScale", "mSharedSkeletonAgentName", "mbPreparedToDraw", "mbCastShadows",
    "mbReceiveShadowsNew", "mRecShadowsIntensity", "mbConstantAlpha", "mAlphaStreamValue", "mAlphaMultiply",
    "mbForceAsAlpha", "mbHasGlow", "mbHasAlpha", "mSpecularFresnel", "mbFXColorActive", "mConstantEmission",
    "mDiffuseColor", "mLightGroupInstances", "mLightGroups", "mDebugRender", "mbDebugRenderBoneBounds"};

const std::vector<DescriptionRow>& Rows() {
    static const std::vector<DescriptionRow> rows = {
        {&GetMetaClassDescription<Camera>, "Camera", 0, nullptr, kCameraMembers, {}, false},
        {&GetMetaClassDescription<Node>, "Node", 0, nullptr, {"mName", "mFlags", "mLocalXform", "mGlobalXform"}, {}, true},
        {&GetMetaClassDescription<HandleObjectInfo>, "HandleObjectInfo", 0, nullptr,
         {"mObjectName", "mFlags", "mHandleCount", "mLockCount"},
         {MetaOperation_ScriptLock, MetaOperation_ScriptUnlock, MetaOperation_ToString, MetaOperation_GetObjectName},
         true},
        {&GetMetaClassDescription<Scene>, "Scene", 0, "scene",
         {"mTimeScale", "mbActive", "mbHidden", "mName", "mAgentList", "mReferencedScenes"},
         {MetaOperation_Serialize, MetaOperation_GetLength, MetaOperation_SetObjectName, MetaOperation_GetObjectName,
          MetaOperation_AttachToHandle, MetaOperation_SetupChoreResource, MetaOperation_PreloadDependantResources},
         false},
        {&GetMetaClassDescription<Scene::AgentInfo>, "Scene::AgentInfo", 0, nullptr,
         {"mpAgent", "mAgentName", "mAgentSceneProps"}, {MetaOperation_Serialize}, false},
        {&GetMetaClassDescription<Scene::AgentList>, "LinkedList<Scene::AgentInfo,0>", 0x1, nullptr, {},
         {MetaOperation_ObjectCrc}, false},
        {&GetMetaClassDescription<SceneInstData>, "SceneInstData", 0, nullptr, {}, {}, true},
        {&GetMetaClassDescription<SoundReverbDefinition>, "SoundReverbDefinition", 0, "reverb", kReverbMembers,
         {MetaOperation_SetObjectName}, false},
        {&GetMetaClassDescription<SoundReverbPreset>, "SoundReverbPreset", 0, nullptr, {"mPreset"}, {}, false},
        {&GetMetaClassDescription<Handle<SoundReverbDefinition>>, "Handle<SoundReverbDefinition>", 0x20004, nullptr,
         {"Baseclass_HandleBase"}, kHandleOps, false},
        {&GetMetaClassDescription<SoundFootsteps::EnumMaterial>, "SoundFootsteps::EnumMaterial", 0x8008, nullptr,
         {"mVal", "Baseclass_EnumBase"}, {MetaOperation_ConvertFrom, MetaOperation_FromString, MetaOperation_ToString},
         false},
        {&GetMetaClassDescription<WalkBoxes>, "WalkBoxes", 0, "wbox", {"mName", "mTris", "mVerts", "mNormals", "mQuads"},
         {MetaOperation_Serialize, MetaOperation_SetObjectName}, false},
        {&GetMetaClassDescription<WalkBoxes::Tri>, "WalkBoxes::Tri", 0, nullptr,
         {"mFootstepMaterial", "mFlags", "mNormal", "mQuadBuddy", "mMaxRadius", "mVerts", "mEdgeInfo", "mVertOffsets",
          "mVertScales"},
         {}, false},
        {&GetMetaClassDescription<WalkBoxes::Edge>, "WalkBoxes::Edge", 0, nullptr,
         {"mV1", "mV2", "mEdgeDest", "mEdgeDestEdge", "mEdgeDir", "mMaxRadius"}, {}, false},
        {&GetMetaClassDescription<WalkBoxes::Vert>, "WalkBoxes::Vert", 0, nullptr, {"mFlags", "mPos"}, {}, false},
        {&GetMetaClassDescription<WalkBoxes::Quad>, "WalkBoxes::Quad", 0, nullptr, {"mVerts"}, {}, false},
        {&GetMetaClassDescription<Handle<WalkBoxes>>, "Handle<WalkBoxes>", 0x20004, nullptr, {"Baseclass_HandleBase"},
         kHandleOps, false},
        {&GetMetaClassDescription<DCArray<WalkBoxes::Tri>>, "DCArray<WalkBoxes::Tri>", 0x100, nullptr, kArrayMembers,
         kArrayOps, false},
        {&GetMetaClassDescription<DCArray<WalkBoxes::Vert>>, "DCArray<WalkBoxes::Vert>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<WalkBoxes::Quad>>, "DCArray<WalkBoxes::Quad>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<SArray<WalkBoxes::Edge, 3>>, "SArray<WalkBoxes::Edge,3>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<int32_t, 4>>, "SArray<int,4>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<Skeleton>, "Skeleton", 0, "skl", {"mEntries"}, {}, false},
        {&GetMetaClassDescription<Skeleton::Entry>, "Skeleton::Entry", 0, nullptr, kEntryMembers, {}, false},
        {&GetMetaClassDescription<BoneContraints>, "BoneContraints", 0, nullptr,
         {"mBoneType", "mHingeAxis", "mAxisRange"}, {}, false},
        {&GetMetaClassDescription<SklNodeData>, "SklNodeData", 0, nullptr, {"mNode"}, {}, false},
        {&GetMetaClassDescription<SkeletonInstance>, "SkeletonInstance", 0, nullptr,
         {"mpAgent", "mhSkeleton", "mNodes"},
         {MetaOperation_PreloadDependantResources, MetaOperation_CollectHandleObjectInfos}, false},
        {&GetMetaClassDescription<DCArray<Skeleton::Entry>>, "DCArray<Skeleton::Entry>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<SklNodeData>>, "DCArray<SklNodeData>", 0x100, nullptr, kArrayMembers,
         kArrayOps, false},
        {&GetMetaClassDescription<Handle<Skeleton>>, "Handle<Skeleton>", 0x20004, nullptr, {"Baseclass_HandleBase"},
         kHandleOps, false},
        {&GetMetaClassDescription<HandleLock<Skeleton>>, "HandleLock<Skeleton>", 0x4, nullptr, {}, kLockOps, false},
        {&GetMetaClassDescription<EnumMeshDebugRenderType>, "EnumMeshDebugRenderType", 0x8008, nullptr,
         {"mVal", "Baseclass_EnumBase"},
         {MetaOperation_ConvertFrom, MetaOperation_FromString, MetaOperation_ToString}, false},
        {&GetMetaClassDescription<Vector3>, "Vector3", 0x6, nullptr, {"x", "y", "z"}, kVectorOps, false},
        {&GetMetaClassDescription<Quaternion>, "Quaternion", 0x6, nullptr, {"x", "y", "z", "w"}, kVectorOps, false},
        {&GetMetaClassDescription<Transform>, "Transform", 0, nullptr, {"mRot", "mTrans"},
         {MetaOperation_ToString, MetaOperation_FromString}, false},
        {&GetMetaClassDescription<TRange<float>>, "TRange<float>", 0x6, nullptr, {"min", "max"}, {}, false},
        {&GetMetaClassDescription<BoundingBox>, "BoundingBox", 0x2, nullptr, {"mMin", "mMax"}, {}, false},
        {&GetMetaClassDescription<Sphere>, "Sphere", 0, nullptr, {"mCenter", "mRadius"}, {}, false},
        {&GetMetaClassDescription<Handle<Scene>>, "Handle<Scene>", 0x20004, nullptr, {"Baseclass_HandleBase"},
         kHandleOps, false},
        {&GetMetaClassDescription<HandleLock<Scene>>, "HandleLock<Scene>", 0x4, nullptr, {}, kLockOps, false},
        {&GetMetaClassDescription<Map<Symbol, Symbol>>, "Map<Symbol,Symbol,less<Symbol>>", 0x100, nullptr,
         {"Baseclass_ContainerInterface"}, kMapOps, false},
        {&GetMetaClassDescription<Map<Symbol, float>>, "Map<Symbol,float,less<Symbol>>", 0x100, nullptr,
         {"Baseclass_ContainerInterface"}, kMapOps, false},
        {&GetMetaClassDescription<Map<String, float>>, "Map<String,float,less<String>>", 0x100, nullptr,
         {"Baseclass_ContainerInterface"}, kMapOps, false},
        {&GetMetaClassDescription<DCArray<int32_t>>, "DCArray<int>", 0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<uint16_t>>, "DCArray<unsignedshort>", 0x100, nullptr, kArrayMembers,
         kArrayOps, false},
        {&GetMetaClassDescription<DCArray<Vector3>>, "DCArray<Vector3>", 0x100, nullptr, kArrayMembers, kArrayOps,
         false},
        {&GetMetaClassDescription<DCArray<DCArray<int32_t>>>, "DCArray<DCArray<int>>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<HandleLock<Scene>>>, "DCArray<HandleLock<Scene>>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<SArray<int32_t, 3>>, "SArray<int,3>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<float, 3>>, "SArray<float,3>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<uint16_t, 4>>, "SArray<unsignedshort,4>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<int32_t, 11>>, "SArray<int,11>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<SArray<TRange<float>, 3>>, "SArray<TRange<float>,3>", 0, nullptr, {},
         {MetaOperation_Serialize, MetaOperation_SerializedVersionInfo}, false},
        {&GetMetaClassDescription<DArray<int32_t>>, "DArray<int>", 0, nullptr, {"mSize", "mCapacity"},
         {MetaOperation_Serialize, MetaOperation_ObjectCrc}, false},
        {&GetMetaClassDescription<D3DMesh>, "D3DMesh", 0x200000, "d3dmesh", kMeshMembers,
         {MetaOperation_Lock, MetaOperation_Unlock, MetaOperation_AttachToHandle, MetaOperation_Serialize,
          MetaOperation_PreloadDependantResources},
         false},
        {&GetMetaClassDescription<D3DMesh::TriangleSet>, "D3DMesh::TriangleSet", 0, nullptr, kTriangleSetMembers,
         kSerializeOnly, false},
        {&GetMetaClassDescription<D3DMesh::Texture>, "D3DMesh::Texture", 0, nullptr,
         {"mName", "mFlags", "mNameSymbol", "mBoundingBox", "mBoundingSphere", "mMaxObjAreaPerUVArea"},
         kSerializeOnly, false},
        {&GetMetaClassDescription<D3DMesh::PaletteEntry>, "D3DMesh::PaletteEntry", 0, nullptr,
         {"mBoneName", "mBoundingBox", "mBoundingSphere", "mNumVerts"}, {}, false},
        {&GetMetaClassDescription<D3DMesh::LocalTransformEntry>, "D3DMesh::LocalTransformEntry", 0, nullptr,
         {"mTransform", "mCameraFacingType"}, {}, false},
        {&GetMetaClassDescription<D3DMesh::BoneEntry>, "D3DMesh::BoneEntry", 0, nullptr,
         {"mBoneName", "mTextureIndex"}, {}, false},
        {&GetMetaClassDescription<D3DMesh::SkinningEntry>, "D3DMesh::SkinningEntry", 0, nullptr,
         {"mNumVerts", "mBoneCount", "mTextureIndex", "mBoneIndex"}, {}, false},
        {&GetMetaClassDescription<D3DMesh::VertexAnimation>, "D3DMesh::VertexAnimation", 0, nullptr,
         {"mName", "mResourceGroupMembership", "mStartIndex", "mNumVertices"}, {}, false},
        {&GetMetaClassDescription<D3DMesh::AnimatedVertexEntry>, "D3DMesh::AnimatedVertexEntry", 0, nullptr,
         {"mGroupName", "mSubGroupName", "mBufferIndices", "mResourceGroupMembership", "mBufferOffset"}, {}, false},
        {&GetMetaClassDescription<D3DMesh::AnimatedVertexSubGroupEntry>, "D3DMesh::AnimatedVertexSubGroupEntry", 0,
         nullptr, {"mName", "mResourceGroupMembership", "mVertexIndices", "mVertexOffset", "mNumVertices"}, {}, false},
        {&GetMetaClassDescription<D3DMesh::AnimatedVertexGroupEntry>, "D3DMesh::AnimatedVertexGroupEntry", 0,
         nullptr, {"mName", "mSubEntries", "mVertexOffset"}, {}, false},
        {&GetMetaClassDescription<ToolProps>, "ToolProps", 0x2, nullptr, {"mbHasProps"}, kSerializeOnly, false},
        {&GetMetaClassDescription<K3VertexComponent>, "K3VertexComponent", 0, nullptr,
         {"mOffset", "mCount", "mType"}, {}, false},
        {&GetMetaClassDescription<K3VertexBuffer>, "K3VertexBuffer", 0, nullptr,
         {"mNumVerts", "mVertSize", "mType", "mFlags", "mUsage", "mVertexComponents"}, kSerializeOnly, false},
        {&GetMetaClassDescription<K3IndexBuffer>, "K3IndexBuffer", 0, nullptr,
         {"mFormat", "mNumIndicies", "mFlags", "mUsage"}, kSerializeOnly, false},
        {&GetMetaClassDescription<SArray<K3VertexComponent, 12>>, "SArray<K3VertexComponent,12>", 0, nullptr, {},
         kSArrayOps, false},
        {&GetMetaClassDescription<Handle<K3Texture>>, "Handle<K3Texture>", 0x20004, nullptr,
         {"Baseclass_HandleBase"}, kHandleOps, false},
        {&GetMetaClassDescription<Handle<D3DMesh>>, "Handle<D3DMesh>", 0x20004, nullptr, {"Baseclass_HandleBase"},
         kHandleOps, false},
        {&GetMetaClassDescription<HandleLock<PropertySet>>, "HandleLock<PropertySet>", 0x4, nullptr, {}, kLockOps,
         false},
        {&GetMetaClassDescription<DCArray<D3DMesh::TriangleSet>>, "DCArray<D3DMesh::TriangleSet>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<D3DMesh::Texture>>, "DCArray<D3DMesh::Texture>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<SArray<DCArray<D3DMesh::Texture>, 11>>, "SArray<DCArray<D3DMesh::Texture>,11>", 0,
         nullptr, {}, kSArrayOps, false},
        {&GetMetaClassDescription<DCArray<D3DMesh::VertexAnimation>>, "DCArray<D3DMesh::VertexAnimation>", 0x100,
         nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<D3DMesh::PaletteEntry>>, "DCArray<D3DMesh::PaletteEntry>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<DCArray<D3DMesh::PaletteEntry>>>,
         "DCArray<DCArray<D3DMesh::PaletteEntry>>", 0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<D3DMesh::LocalTransformEntry>>, "DCArray<D3DMesh::LocalTransformEntry>",
         0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<DCArray<D3DMesh::LocalTransformEntry>>>,
         "DCArray<DCArray<D3DMesh::LocalTransformEntry>>", 0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<D3DMesh::SkinningEntry>>, "DCArray<D3DMesh::SkinningEntry>", 0x100,
         nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<D3DMesh::BoneEntry>>, "DCArray<D3DMesh::BoneEntry>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<D3DMesh::AnimatedVertexEntry>>, "DCArray<D3DMesh::AnimatedVertexEntry>",
         0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<Map<Symbol, D3DMesh::AnimatedVertexSubGroupEntry>>,
         "Map<Symbol,D3DMesh::AnimatedVertexSubGroupEntry,less<Symbol>>", 0x100, nullptr,
         {"Baseclass_ContainerInterface"}, kMapOps, false},
        {&GetMetaClassDescription<Map<Symbol, D3DMesh::AnimatedVertexGroupEntry>>,
         "Map<Symbol,D3DMesh::AnimatedVertexGroupEntry,less<Symbol>>", 0x100, nullptr,
         {"Baseclass_ContainerInterface"}, kMapOps, false},
        {&GetMetaClassDescription<RenderObject_Mesh>, "RenderObject_Mesh", 0, nullptr, kRenderObjectMeshMembers,
         {MetaOperation_PreloadDependantResources, MetaOperation_CollectHandleObjectInfos}, true},
        {&GetMetaClassDescription<RenderObjectInterface>, "RenderObjectInterface", 0, nullptr,
         {"mpScene", "mpAgent", "mRenderLayer", "mRenderDirty"}, {}, true},
        {&GetMetaClassDescription<RenderObject_Mesh::MeshInstance>, "RenderObject_Mesh::MeshInstance", 0, nullptr,
         {"mhD3DMesh", "mhSceneProperties", "mBoundingSphere", "mBoundingBox", "mTriangleSets",
          "mVertexAnimationInstances", "mbDeformable", "mbVisible"},
         {}, false},
        {&GetMetaClassDescription<RenderObject_Mesh::TriangleSetInstance>, "RenderObject_Mesh::TriangleSetInstance",
         0, nullptr, {}, {}, false},
        {&GetMetaClassDescription<RenderObject_Mesh::TextureInstance>, "RenderObject_Mesh::TextureInstance", 0,
         nullptr, {}, {}, false},
        {&GetMetaClassDescription<RenderObject_Mesh::VertexAnimationInstance>,
         "RenderObject_Mesh::VertexAnimationInstance", 0, nullptr, {}, {}, false},
        {&GetMetaClassDescription<LightGroupInstance>, "LightGroupInstance", 0, nullptr, {}, {}, false},
        {&GetMetaClassDescription<LightGroupInstance::SHLightEntry>, "LightGroupInstance::SHLightEntry", 0, nullptr,
         {}, {}, false},
        {&GetMetaClassDescription<CameraFacingTypes>, "CameraFacingTypes", 0, nullptr, {"mCameraFacingType"},
         {MetaOperation_Op4}, false},
        {&GetMetaClassDescription<ZTestFunction>, "ZTestFunction", 0, nullptr, {"mZTestType"},
         {MetaOperation_Op4, MetaOperation_Op34}, false},
        {&GetMetaClassDescription<DCArray<RenderObject_Mesh::MeshInstance>>,
         "DCArray<RenderObject_Mesh::MeshInstance>", 0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<RenderObject_Mesh::TriangleSetInstance>>,
         "DCArray<RenderObject_Mesh::TriangleSetInstance>", 0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<RenderObject_Mesh::VertexAnimationInstance>>,
         "DCArray<RenderObject_Mesh::VertexAnimationInstance>", 0x100, nullptr, kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<DCArray<LightGroupInstance>>, "DCArray<LightGroupInstance>", 0x100, nullptr,
         kArrayMembers, kArrayOps, false},
        {&GetMetaClassDescription<SArray<DCArray<RenderObject_Mesh::TextureInstance>, 11>>,
         "SArray<DCArray<RenderObject_Mesh::TextureInstance>,11>", 0, nullptr, {}, kSArrayOps, false},
        {&GetMetaClassDescription<MovieCaptureInfo>, "MovieCaptureInfo", 0, nullptr, {"mFPS", "mCType"},
         {MetaOperation_Op4}, false},
        {&GetMetaClassDescription<MovieCaptureInfo::EnumCompressorType>, "MovieCaptureInfo::EnumCompressorType", 0x8008,
         nullptr, {"mVal", "Baseclass_EnumBase"},
         {MetaOperation_ConvertFrom, MetaOperation_FromString, MetaOperation_ToString}, false},
        {&GetMetaClassDescription<AudioData>, "AudioData", 0, nullptr, {"mFilename", "mLength"}, {}, false},
    };
    return rows;
}

std::vector<std::string> MemberNames(MetaClassDescription* d) {
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) names.push_back(m->mpName);
    return names;
}

std::set<int> OperationIds(MetaClassDescription* d) {
    std::set<int> ids;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ids.insert(op->mId);
    return ids;
}

TEST(SceneDescriptions, EachIsBuiltOnceWithItsNameFlagsMembersAndOperations) {
    for (const DescriptionRow& row : Rows()) {
        SCOPED_TRACE(row.mName);
        MetaClassDescription* d = row.mGetter();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetTypeName(), row.mName);
        EXPECT_EQ(d->mFlags, row.mFlags | MetaFlag_Initialized);
        EXPECT_STREQ(d->GetExtension(), row.mExtension);
        EXPECT_EQ(MemberNames(d), row.mMembers);
        EXPECT_EQ(OperationIds(d), row.mOperations);
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(row.mName)), d);
        // A second call answers the same record, members in the same order.
        MetaMemberDescription* first = d->GetFirstMember();
        EXPECT_EQ(row.mGetter(), d);
        EXPECT_EQ(d->GetFirstMember(), first);
        EXPECT_EQ(MemberNames(d), row.mMembers);
    }
}

// Leaks and double destruction show under the sanitizer builds.
TEST(SceneDescriptions, NewCopyDestroyAndDeletePairUp) {
    for (const DescriptionRow& row : Rows()) {
        SCOPED_TRACE(row.mName);
        MetaClassDescription* d = row.mGetter();
        void* obj = d->NewObject();
        if (row.mNewAnswersNull) {
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        ASSERT_NE(obj, nullptr);
        void* copy = EngineHeap::Alloc(d->mClassSize, d->GetBlockAlignment(16));
        ASSERT_NE(copy, nullptr);
        d->CopyConstructObject(copy, obj);
        d->DestroyObject(copy);
        d->ConstructObject(copy);
        d->DestroyObject(copy);
        EngineHeap::Free(copy);
        d->DeleteObject(obj);
    }
}

TEST(SceneDescriptions, NewAnswersNullAndConstructsNothingWhenTheHeapRefuses) {
    const int32_t cameras = Camera::GetCameraList().GetCount();
    for (const DescriptionRow& row : Rows()) {
        SCOPED_TRACE(row.mName);
        MetaClassDescription* d = row.mGetter();
        EngineHeap::FailNthAllocation(1);
        void* obj = d->NewObject();
        EngineHeap::FailNthAllocation(0);
        EXPECT_EQ(obj, nullptr);
        d->DeleteObject(obj);
    }
    // A camera's constructor would have joined the camera list.
    EXPECT_EQ(Camera::GetCameraList().GetCount(), cameras);
}

// Resource types are found by their extensions once registered.
TEST(SceneDescriptions, ResourceTypesAreFoundByTheirExtensions) {
    RegisterSceneMetaClasses();
    EXPECT_EQ(MetaClassDescription::FindByExtension("reverb"), GetMetaClassDescription<SoundReverbDefinition>());
    EXPECT_EQ(MetaClassDescription::FindByExtension("wbox"), GetMetaClassDescription<WalkBoxes>());
    EXPECT_EQ(MetaClassDescription::FindByExtension("skl"), GetMetaClassDescription<Skeleton>());
    EXPECT_EQ(MetaClassDescription::FindByExtension("scene"), GetMetaClassDescription<Scene>());
}

TEST(SceneDescriptions, NodeAndRecordLifecycleEntriesDoNothing) {
    for (MetaClassDescription* d : {GetMetaClassDescription<Node>(), GetMetaClassDescription<HandleObjectInfo>()}) {
        SCOPED_TRACE(d->GetTypeName().c_str());
        alignas(16) unsigned char bytes[512] = {};
        ASSERT_LE(d->mClassSize, sizeof bytes);
        unsigned char untouched[512] = {};
        d->ConstructObject(bytes);
        d->CopyConstructObject(bytes, untouched);
        d->DestroyObject(bytes);
        d->DeleteObject(bytes);
        EXPECT_EQ(std::memcmp(bytes, untouched, sizeof bytes), 0);
    }
}

} // namespace
