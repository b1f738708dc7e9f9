#include "app/TypeRegistration.h"

#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/AnimationMixerHandles.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/CompressedPackedKeys.h"
#include "anim/CompressedPhonemeKeys.h"
#include "anim/CompressedSkeletonPoseKeys.h"
#include "anim/CompressedVertexKeys.h"
#include "anim/InverseKinematics.h"
#include "anim/KeyframedValue.h"
#include "anim/NavCam.h"
#include "anim/PhonemeKey.h"
#include "anim/ProceduralEyes.h"
#include "anim/ProceduralLookAt.h"
#include "anim/SingleValue.h"
#include "anim/SkeletonPoseValue.h"
#include "app/AnimatedValueTypes.h"
#include "app/InputMapper.h"
#include "audio/SoundBusDescription.h"
#include "audio/SoundData.h"
#include "audio/VoiceData.h"
#include "chore/ActingOverridablePropOwner.h"
#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/Chore.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/IdleSlotDefaults.h"
#include "chore/PhonemeTable.h"
#include "chore/StyleGuide.h"
#include "dialog/DialogResource.h"
#include "dialog/Dlg.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgContext.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstanceParallel.h"
#include "dialog/DlgNodeInstanceSequence.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/DlgObjectProps.h"
#include "dialog/DlgObjID.h"
#include "meta/DCArray.h"
#include "meta/FilterArea.h"
#include "meta/IntrinsicTypes.h"
#include "meta/List.h"
#include "meta/Map.h"
#include "meta/Set.h"
#include "meta/StringFilter.h"
#include "meta/UIDMeta.h"
#include "meta/ValueOperations.h"
#include "meta/ValueTypes.h"
#include "movement/FootSteps.h"
#include "online/EventStorage.h"
#include "renderdevice/BlendMode.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/K3SamplerStateBlock.h"
#include "renderdevice/K3Texture.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "resource/ResourceBundle.h"
#include "resource/SaveGame.h"
#include "scene/AudioData.h"
#include "renderdevice/CameraFacingTypes.h"
#include "renderdevice/D3DMesh.h"
#include "resource/EnumPlatformType.h"
#include "renderdevice/EnumRenderMask.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "scene/LightType.h"
#include "scene/MovieCaptureInfo.h"
#include "scene/Rule.h"
#include "scene/Rules.h"
#include "scene/Scene.h"
#include "scene/SceneMetaClasses.h"
#include "scene/Skeleton.h"
#include "scene/SoundFootsteps.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/SoundReverbPreset.h"
#include "scene/WalkBoxes.h"
#include "renderdevice/ZTestFunction.h"
#include "text/DlgStandIns.h"
#include "text/Font.h"
#include "text/LanguageLookupMap.h"
#include "text/LanguageRes.h"
#include "text/LanguageResProxy.h"
#include "text/LanguageResource.h"
#include "text/TextAlignment.h"

namespace {

template <class T> constexpr TypeRegistrationRow TypeRow(const char* name) {
    return {name, &GetMetaClassDescription<T>};
}

template <class T> constexpr ResourceHandleFamilyMember HandleFamily(const char* name) {
    return {name, &GetMetaClassDescription<T>, &GetMetaClassDescription<Handle<T>>, &InstallHandleMixer<T>};
}

template <class T> void TypeRegistrationGet() { GetMetaClassDescription<T>(); }

using MapStringString = Map<String, String, std::less<String>>;

const TypeRegistrationInstaller kTypeRegistrationInstallers[] = {
    {"InstallIntrinsicSerializeOperations", &InstallIntrinsicSerializeOperations},
    {"InstallToStringOperations", &InstallToStringOperations},
    {"InstallFromStringOperations", &InstallFromStringOperations},
    {"InstallOperation14Defaults", &InstallOperation14Defaults},
    {"InstallIntrinsicCrcOperations", &InstallIntrinsicCrcOperations},
    {"InstallAnimationMixerFactories", &InstallAnimationMixerOperations},
    {"InstallEquivalenceOperations", &InstallEquivalenceOperations},
    {"InstallInterpolateOperations", &InstallInterpolateOperations},
    {"InstallConvertFromOperations", &InstallConvertFromOperations},
    {"InstallComparisonOperations", &InstallComparisonOperations},
    {"InstallArithmeticOperations", &InstallArithmeticOperations},
    {"InstallComputedValueFactories", &InstallComputedValueOperations},
};

const TypeRegistrationRow kTypeRegistrationRows[] = {
    TypeRow<ActingOverridablePropOwner>("ActingOverridablePropOwner"),
    TypeRow<CameraFacingTypes>("CameraFacingTypes"),
    TypeRow<Chore::EnumExtentsMode>("Chore::EnumExtentsMode"),
    TypeRow<Color>("Color"),
    TypeRow<CompressedPhonemeKeys>("CompressedPhonemeKeys"),
    TypeRow<CompressedQuaternionKeys2>("CompressedQuaternionKeys2"),
    TypeRow<CompressedSkeletonPoseKeys>("CompressedSkeletonPoseKeys"),
    TypeRow<CompressedTransformKeys>("CompressedTransformKeys"),
    TypeRow<CompressedVector3Keys2>("CompressedVector3Keys2"),
    TypeRow<CompressedVertexNormalKeys>("CompressedVertexNormalKeys"),
    TypeRow<CompressedVertexPositionKeys>("CompressedVertexPositionKeys"),
    TypeRow<DCArray<bool>>("DCArray<bool>"),
    TypeRow<DCArray<Color>>("DCArray<Color>"),
    TypeRow<DCArray<DCArray<String>>>("DCArray<DCArray<String>>"),
    TypeRow<DCArray<float>>("DCArray<float>"),
    TypeRow<DCArray<Handle<AnimOrChore>>>("DCArray<Handle<AnimOrChore>>"),
    TypeRow<DCArray<Handle<AudioData>>>("DCArray<Handle<AudioData>>"),
    TypeRow<DCArray<Handle<SoundData>>>("DCArray<Handle<SoundData>>"),
    TypeRow<DCArray<Handle<Chore>>>("DCArray<Handle<Chore>>"),
    TypeRow<DCArray<Handle<D3DMesh>>>("DCArray<Handle<D3DMesh>>"),
    TypeRow<DCArray<Handle<PropertySet>>>("DCArray<Handle<PropertySet>>"),
    TypeRow<DCArray<Handle<Rules>>>("DCArray<Handle<Rules>>"),
    TypeRow<DCArray<Handle<Scene>>>("DCArray<Handle<Scene>>"),
    TypeRow<DCArray<Handle<K3Texture>>>("DCArray<Handle<K3Texture>>"),
    TypeRow<DCArray<HandleLock<Scene>>>("DCArray<HandleLock<Scene>>"),
    TypeRow<DCArray<MapStringString>>("DCArray<Map<String,String,less<String>>>"),
    TypeRow<DCArray<int32_t>>("DCArray<int>"),
    TypeRow<DCArray<String>>("DCArray<String>"),
    TypeRow<DCArray<K3ToonGradientRegion>>("DCArray<K3ToonGradientRegion>"),
    TypeRow<DCArray<unsigned char>>("DCArray<unsignedchar>"),
    TypeRow<DCArray<Vector3>>("DCArray<Vector3>"),
    TypeRow<List<bool>>("List<bool>"),
    TypeRow<List<Color>>("List<Color>"),
    TypeRow<List<DCArray<String>>>("List<DCArray<String>>"),
    TypeRow<List<float>>("List<float>"),
    TypeRow<List<Handle<AnimOrChore>>>("List<Handle<AnimOrChore>>"),
    TypeRow<List<Handle<AudioData>>>("List<Handle<AudioData>>"),
    TypeRow<List<Handle<SoundData>>>("List<Handle<SoundData>>"),
    TypeRow<List<Handle<Chore>>>("List<Handle<Chore>>"),
    TypeRow<List<Handle<D3DMesh>>>("List<Handle<D3DMesh>>"),
    TypeRow<List<Handle<PropertySet>>>("List<Handle<PropertySet>>"),
    TypeRow<List<Handle<Rules>>>("List<Handle<Rules>>"),
    TypeRow<List<Handle<Scene>>>("List<Handle<Scene>>"),
    TypeRow<List<Handle<K3Texture>>>("List<Handle<K3Texture>>"),
    TypeRow<List<HandleLock<Scene>>>("List<HandleLock<Scene>>"),
    TypeRow<List<MapStringString>>("List<Map<String,String,less<String>>>"),
    TypeRow<List<int32_t>>("List<int>"),
    TypeRow<List<String>>("List<String>"),
    TypeRow<List<K3ToonGradientRegion>>("List<K3ToonGradientRegion>"),
    TypeRow<List<Vector3>>("List<Vector3>"),
    TypeRow<List<PropertySet>>("List<PropertySet>"),
    TypeRow<DialogItem::EnumPlaybackMode>("DialogItem::EnumPlaybackMode"),
    TypeRow<DlgChoice>("DlgChoice"),
    TypeRow<DlgChoicesChildPre>("DlgChoicesChildPre"),
    TypeRow<DlgChoicesChildPost>("DlgChoicesChildPost"),
    TypeRow<DlgConditionalCase>("DlgConditionalCase"),
    TypeRow<DlgConditionInput>("DlgConditionInput"),
    TypeRow<DlgConditionRule>("DlgConditionRule"),
    TypeRow<DlgConditionTime>("DlgConditionTime"),
    TypeRow<DlgFolderChild>("DlgFolderChild"),
    TypeRow<DlgNodeChoices>("DlgNodeChoices"),
    TypeRow<DlgNodeConditional>("DlgNodeConditional"),
    TypeRow<DlgNodeChore>("DlgNodeChore"),
    TypeRow<DlgNodeExchange>("DlgNodeExchange"),
    TypeRow<DlgNodeExit>("DlgNodeExit"),
    TypeRow<DlgNodeIdle>("DlgNodeIdle"),
    TypeRow<DlgNodeJump>("DlgNodeJump"),
    TypeRow<DlgNodeLogic>("DlgNodeLogic"),
    TypeRow<DlgNodeNotes>("DlgNodeNotes"),
    TypeRow<DlgObjectProps>("DlgObjectProps"),
    TypeRow<DlgNodeScript>("DlgNodeScript"),
    TypeRow<DlgNodeSequence>("DlgNodeSequence"),
    TypeRow<DlgNodeSequence::Element>("DlgNodeSequence::Element"),
    TypeRow<DlgNodeParallel>("DlgNodeParallel"),
    TypeRow<DlgNodeParallel::PElement>("DlgNodeParallel::PElement"),
    TypeRow<DlgNodeStart>("DlgNodeStart"),
    TypeRow<DlgNodeText>("DlgNodeText"),
    TypeRow<DlgNodeWait>("DlgNodeWait"),
    TypeRow<DlgNodeMarker>("DlgNodeMarker"),
    TypeRow<DlgNodeCancelChoices>("DlgNodeCancelChoices"),
    TypeRow<DlgObjID>("DlgObjID"),
    TypeRow<LanguageRes>("LanguageRes"),
    TypeRow<LanguageResProxy>("LanguageResProxy"),
    TypeRow<LanguageLookupMap>("LanguageLookupMap"),
    TypeRow<Map<String, DCArray<unsigned char>, std::less<String>>>("Map<String,DCArray<unsignedchar>,less<String>>"),
    TypeRow<DlgVisitCountMap>("Map<DlgObjID,int,DlgObjIDLess>"),
    TypeRow<DlgNodeInstanceSequence::ElemInstanceData>("DlgNodeInstanceSequence::ElemInstanceData"),
    TypeRow<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>("DCArray<DlgNodeInstanceSequence::ElemInstanceData>"),
    TypeRow<DlgNodeInstanceParallel::ElemInstanceData>("DlgNodeInstanceParallel::ElemInstanceData"),
    TypeRow<DCArray<DlgNodeInstanceParallel::ElemInstanceData>>("DCArray<DlgNodeInstanceParallel::ElemInstanceData>"),
    TypeRow<EnumPlatformType>("EnumPlatformType"),
    TypeRow<EnumRenderMaskTest>("EnumRenderMaskTest"),
    TypeRow<EnumRenderMaskWrite>("EnumRenderMaskWrite"),
    TypeRow<EnumHTextAlignmentType>("EnumHTextAlignmentType"),
    TypeRow<EnumVTextAlignmentType>("EnumVTextAlignmentType"),
    TypeRow<EventStorage>("EventStorage"),
    TypeRow<FilterArea>("FilterArea"),
    TypeRow<FootSteps::FootstepBank>("FootSteps::FootstepBank"),
    TypeRow<Handle<D3DMesh>>("Handle<D3DMesh>"),
    TypeRow<Handle<PhonemeTable>>("Handle<PhonemeTable>"),
    TypeRow<Handle<VoiceData>>("Handle<VoiceData>"),
    TypeRow<IdleSlotDefaults>("IdleSlotDefaults"),
    TypeRow<InverseKinematics>("InverseKinematics"),
    TypeRow<InverseKinematicsAttach>("InverseKinematicsAttach"),
    TypeRow<KeyframedValue<K3NormalBufferSample>>("KeyframedValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>>"),
    TypeRow<KeyframedValue<Handle<Chore>>>("KeyframedValue<Handle<Chore>>"),
    TypeRow<LightType>("LightType"),
    TypeRow<Map<int32_t, LanguageResource, std::less<int32_t>>>("Map<int,LanguageResource,less<int>>"),
    TypeRow<Map<int32_t, String, std::less<int32_t>>>("Map<int,String,less<int>>"),
    TypeRow<Map<int32_t, Symbol, std::less<int32_t>>>("Map<int,Symbol,less<int>>"),
    TypeRow<Map<int32_t, PropertySet, std::less<int32_t>>>("Map<int,PropertySet,less<int>>"),
    TypeRow<Map<String, bool, std::less<String>>>("Map<String,bool,less<String>>"),
    TypeRow<Map<String, float, std::less<String>>>("Map<String,float,less<String>>"),
    TypeRow<Map<String, int32_t, std::less<String>>>("Map<String,int,less<String>>"),
    TypeRow<Map<String, PhonemeTable::PhonemeEntry, std::less<String>>>("Map<String,PhonemeTable::PhonemeEntry,less<String>>"),
    TypeRow<MapStringString>("Map<String,String,less<String>>"),
    TypeRow<Map<String, StyleGuideRef, std::less<String>>>("Map<String,StyleGuideRef,less<String>>"),
    TypeRow<Map<Symbol, bool, std::less<Symbol>>>("Map<Symbol,bool,less<Symbol>>"),
    TypeRow<Map<Symbol, int32_t, std::less<Symbol>>>("Map<Symbol,int,less<Symbol>>"),
    TypeRow<Map<Symbol, PhonemeTable::PhonemeEntry, std::less<Symbol>>>("Map<Symbol,PhonemeTable::PhonemeEntry,less<Symbol>>"),
    TypeRow<Map<Symbol, Symbol, std::less<Symbol>>>("Map<Symbol,Symbol,less<Symbol>>"),
    TypeRow<Map<Symbol, String, std::less<Symbol>>>("Map<Symbol,String,less<Symbol>>"),
    TypeRow<Map<String, DCArray<String>, std::less<String>>>("Map<String,DCArray<String>,less<String>>"),
    TypeRow<Map<String, Vector3, std::less<String>>>("Map<String,Vector3,less<String>>"),
    TypeRow<Map<String, PropertySet, std::less<String>>>("Map<String,PropertySet,less<String>>"),
    TypeRow<Map<SoundFootsteps::EnumMaterial, DCArray<Handle<SoundData>>, std::less<SoundFootsteps::EnumMaterial>>>(
        "Map<SoundFootsteps::EnumMaterial,DCArray<Handle<SoundData>>,less<SoundFootsteps::EnumMaterial>>"),
    TypeRow<Map<Symbol, FootSteps::FootstepBank, std::less<Symbol>>>("Map<Symbol,FootSteps::FootstepBank,less<Symbol>>"),
    TypeRow<MovieCaptureInfo>("MovieCaptureInfo"),
    TypeRow<NavCam::EnumMode>("NavCam::EnumMode"),
    TypeRow<PhonemeKey>("PhonemeKey"),
    TypeRow<PhonemeTable>("PhonemeTable"),
    TypeRow<Polar>("Polar"),
    TypeRow<Procedural_LookAt>("Procedural_LookAt"),
    TypeRow<Procedural_LookAt::Constraint>("Procedural_LookAt::Constraint"),
    TypeRow<DCArray<Procedural_LookAt::Constraint>>("DCArray<Procedural_LookAt::Constraint>"),
    TypeRow<Procedural_LookAt_Value>("Procedural_LookAt_Value"),
    TypeRow<ProceduralEyes>("ProceduralEyes"),
    TypeRow<Rect>("Rect"),
    TypeRow<Set<int32_t, std::less<int32_t>>>("Set<int,less<int>>"),
    TypeRow<Set<String, std::less<String>>>("Set<String,less<String>>"),
    TypeRow<Set<Symbol, std::less<Symbol>>>("Set<Symbol,less<Symbol>>"),
    TypeRow<SingleQuaternionValue>("SingleQuaternionValue"),
    TypeRow<SingleVector3Value>("SingleVector3Value"),
    TypeRow<SkeletonPoseValue>("SkeletonPoseValue"),
    TypeRow<SoundReverbPreset>("SoundReverbPreset"),
    TypeRow<SoundBusSystem::BusDescription>("SoundBusSystem::BusDescription"),
    TypeRow<SoundBusSystem::BusHolder>("SoundBusSystem::BusHolder"),
    TypeRow<SoundReverbDefinition>("SoundReverbDefinition"),
    TypeRow<StringFilter>("StringFilter"),
    TypeRow<Symbol>("Symbol"),
    TypeRow<Scene::AgentInfo>("Scene::AgentInfo"),
    TypeRow<TRange<float>>("TRange<float>"),
    TypeRow<UID::Generator>("UID::Generator"),
    TypeRow<UID::Owner>("UID::Owner"),
    TypeRow<Vector2>("Vector2"),
    TypeRow<Vector3>("Vector3"),
    TypeRow<K3RenderStateBlock>("K3RenderStateBlock"),
    TypeRow<K3SamplerStateBlock>("K3SamplerStateBlock"),
    TypeRow<K3ToonGradientRegion>("K3ToonGradientRegion"),
    TypeRow<TextAlignmentType>("TextAlignmentType"),
    TypeRow<ZTestFunction>("ZTestFunction"),
    TypeRow<K3EffectBinaryDataHlsl_D3D>("K3EffectBinaryDataHlsl_D3D"),
};
static_assert(std::size(kTypeRegistrationRows) == 162);

const ResourceHandleFamilyMember kResourceHandleFamily[] = {
    HandleFamily<ActorAgentMapper>("ActorAgentMapper"),
    HandleFamily<AgentMap>("AgentMap"),
    HandleFamily<Animation>("Animation"),
    HandleFamily<AnimOrChore>("AnimOrChore"),
    HandleFamily<AudioData>("AudioData"),
    HandleFamily<EnumBlendMode>("BlendMode"),
    HandleFamily<SoundData>("SoundData"),
    HandleFamily<Chore>("Chore"),
    HandleFamily<D3DMesh>("D3DMesh"),
    HandleFamily<DialogResource>("DialogResource"),
    HandleFamily<Dlg>("Dlg"),
    HandleFamily<EventStorage>("EventStorage"),
    HandleFamily<Font>("Font"),
    HandleFamily<InputMapper>("InputMapper"),
    HandleFamily<LanguageDatabase>("LanguageDatabase"),
    HandleFamily<LanguageResource>("LanguageResource"),
    HandleFamily<PhonemeTable>("PhonemeTable"),
    HandleFamily<PropertySet>("PropertySet"),
    HandleFamily<ResourceBundle>("ResourceBundle"),
    HandleFamily<Rule>("Rule"),
    HandleFamily<Rules>("Rules"),
    HandleFamily<SaveGame>("SaveGame"),
    HandleFamily<Scene>("Scene"),
    HandleFamily<Skeleton>("Skeleton"),
    HandleFamily<SoundReverbDefinition>("SoundReverbDefinition"),
    HandleFamily<StyleGuide>("StyleGuide"),
    HandleFamily<StyleGuideRef>("StyleGuideRef"),
    HandleFamily<K3EffectBinary>("K3EffectBinary"),
    HandleFamily<K3Texture>("K3Texture"),
    HandleFamily<WalkBoxes>("WalkBoxes"),
};
static_assert(std::size(kResourceHandleFamily) == 30);

const EarlyTypeRegistration kEarlyTypeRegistrations[] = {
    {"RegisterIntrinsicMetaClasses", &RegisterIntrinsicMetaClasses,
     "Flags, DebugString, EnumBase and Ptr<PtrBase> are named by stored members before any owner"},
    {"RegisterValueTypeMetaClasses", &RegisterValueTypeMetaClasses,
     "the maths values property sets hold (Quaternion, Transform, ...) are read by name"},
    {"Handle<K3Texture>", &TypeRegistrationGet<Handle<K3Texture>>,
     "\"platform.prop\" holds a texture handle (\"Reset Texture\") and is read before any texture"},
    {"RegisterSceneMetaClasses", &RegisterSceneMetaClasses,
     "scene files name their agents' and modules' types before a scene is built"},
    {"RegisterGameLogicMetaClasses", &RegisterGameLogicMetaClasses,
     "saved games and scenes name the rules' types"},
    {"RegisterChoreMetaClasses", &RegisterChoreMetaClasses,
     "chore files name their resources' and blocks' types"},
    {"RegisterEventStoreMetaClasses", &RegisterEventStoreMetaClasses,
     "event stores are opened by extension from the first frame"},
    {"StartAnimationSystem", &StartAnimationSystem,
     "the mixers' full weights, and the float and Transform keyed classes a stored animation names"},
    {"K3EffectBinaryDataGlsl", &TypeRegistrationGet<K3EffectBinaryDataGlsl>,
     "effect binaries find their entries' types by name"},
    {"Handle<LanguageRes>", &TypeRegistrationGet<Handle<LanguageRes>>,
     "computed but never mixed: the handle brings operation 48 only"},
    {"DCArray<unsignedint>", &TypeRegistrationGet<DCArray<uint32_t>>,
     "saved games hold the dialog items' used exchange ids, read by name before any dialog plays"},
};

} // namespace

std::span<const TypeRegistrationInstaller> GetTypeRegistrationInstallers() { return kTypeRegistrationInstallers; }
std::span<const TypeRegistrationRow> GetTypeRegistrationRows() { return kTypeRegistrationRows; }
std::span<const ResourceHandleFamilyMember> GetResourceHandleFamily() { return kResourceHandleFamily; }
std::span<const EarlyTypeRegistration> GetEarlyTypeRegistrations() { return kEarlyTypeRegistrations; }

void RegisterResourceHandleTypes() {
    for (const ResourceHandleFamilyMember& member : kResourceHandleFamily)
        member.mInstall();
}

void RegisterMetaClassDescriptions() {
    // The render device's texture description replaces the bare one below render, so it
    // must be in place before any getter reaches a texture handle.
    K3Texture::RegisterDescription();
    // Before "module_text.prop" names a dialog resource, for the same reason.
    DialogResource::RegisterDescription();
    // And the dialog graph before "module_text.prop" names one.
    Dlg::RegisterDescription();
    for (const TypeRegistrationInstaller& installer : kTypeRegistrationInstallers)
        installer.mRun();
    for (const TypeRegistrationRow& row : kTypeRegistrationRows)
        if (row.mGetter)
            row.mGetter();
    RegisterResourceHandleTypes();
    RegisterAnimatedValueTypes();
    for (const EarlyTypeRegistration& early : kEarlyTypeRegistrations)
        early.mRun();
    MetaClassDescription::RegisterKnownTypes();
}
