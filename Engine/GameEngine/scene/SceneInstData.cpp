#include "scene/SceneInstData.h"

#include "meta/IntrinsicTypes.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "meta/ValueTypes.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneAudioSettings.h"

namespace {

using S = SceneRenderSettings;
using A = SceneAudioSettings::Setting;

const char* const kKeyNames[SceneInstData::kKeyCount] = {
    "Ambient Color",
    "Shadow Color",
    "Active Camera",
    "Walk Boxes",
    "Footstep Walk Boxes",
    "Scene Render Priority",
    "Exclude From Save Games",
    "Scene Time Scale",
    "Scene Input Enabled",
    "Scene Audio: Listener",
    "Scene Audio: Player Origin",
    "Scene Audio: Master",
    "Scene Audio: Voice",
    "Scene Audio: SFX",
    "Scene Audio: Music",
    "Scene Audio: Ambient",
    "Scene Audio: Reverb Definition",
    "Scene Audio Reverb",
    "Scene Audio Reverb Scale",
    "Scene Preloadable",
    "After Effects Enabled",
    "Glow Clear Color",
    "FX anti-aliasing",
    "FX Color Enabled",
    "FX Color Tint",
    "FX Color Opacity",
    "FX Sharp Shadows Enabled",
    "FX Levels Enabled",
    "FX Levels Black Point",
    "FX Levels White Point",
    "FX Levels Intensity",
    "FX Levels Saturation R",
    "FX Levels Saturation G",
    "FX Levels Saturation B",
    "FX Levels Saturation RGB",
    "FX Tonemap Enabled",
    "FX Tonemap Intensity",
    "FX Tonemap White Point",
    "FX Tonemap Black Point",
    "FX Ambient Occlusion Enabled",
    "FX Ambient Occlusion Intensity",
    "FX Ambient Occlusion Falloff",
    "FX Ambient Occlusion Radius",
    "FX Ambient Occlusion Lightmap",
    "Fog Enabled",
    "Fog Color",
    "Fog Near Plane",
    "Fog Far Plane",
    "Frame Buffer Scale Override",
    "Frame Buffer Scale Factor",
    "Specular Multiplier Enabled",
    "Specular Color Multiplier",
    "Specular Intensity Multiplier",
    "Specular Exponent Multiplier",
    "HDR lightmaps Enabled",
    "HDR lightmaps Intensity",
};

// The handlers, in the order of kKeyNames. A plain setting is stored without a dirty
// broadcast (mask 0); storing an equal value again changes nothing either way.
FunctionBase* MakeHandler(Scene* s, int key) {
    switch (key) {
    case 0: return MakeMethodCallback(s, &Scene::OnAmbientColor);
    case 1: return MakeMethodCallback(s, &Scene::OnShadowColor);
    case 2: return MakeMethodCallback(s, &Scene::SetActiveCameraKey);
    case 3: return MakeMethodCallback(s, &Scene::OnWalkBoxes);
    case 4: return MakeMethodCallback(s, &Scene::OnFootstepWalkBoxes);
    case 5: return MakeMethodCallback(s, &Scene::SetRenderPriority);
    case 6: return MakeMethodCallback(s, &Scene::OnExcludeFromSaveGames);
    case 7: return MakeMethodCallback(s, &Scene::SetTimeScale);
    case 8: return MakeMethodCallback(s, &Scene::OnInputEnabled);
    case 9: return MakeMethodCallback(s, &Scene::OnAudioListener);
    case 10: return MakeMethodCallback(s, &Scene::OnAudioPlayerOrigin);
    case 11: return MakeMethodCallback(s, &Scene::OnAudioSetting<A::eMaster>);
    case 12: return MakeMethodCallback(s, &Scene::OnAudioSetting<A::eVoice>);
    case 13: return MakeMethodCallback(s, &Scene::OnAudioSetting<A::eSFX>);
    case 14: return MakeMethodCallback(s, &Scene::OnAudioSetting<A::eMusic>);
    case 15: return MakeMethodCallback(s, &Scene::OnAudioSetting<A::eAmbient>);
    case 16: return MakeMethodCallback(s, &Scene::OnReverbDefinition);
    case 17: return MakeMethodCallback(s, &Scene::OnReverbPreset);
    case 18: return MakeMethodCallback(s, &Scene::OnAudioSetting<A::eReverbScale>);
    case 19: return MakeMethodCallback(s, &Scene::OnPreloadable);
    case 20: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbAfterEffectsEnabled, 0>);
    case 21: return MakeMethodCallback(s, &Scene::OnRenderColor<&S::mGlowClearColor, 0>);
    case 22: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbAntiAliasing, 0>);
    case 23: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbFXColorEnabled, 0x11>);
    case 24: return MakeMethodCallback(s, &Scene::OnRenderColor<&S::mFXColor, 0x1>);
    case 25: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mFXColorOpacity, 0x1>);
    case 26: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbSharpShadows, 0>);
    case 27: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbLevelsEnabled, 0>);
    case 28: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mLevelsBlack, 0>);
    case 29: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mLevelsWhite, 0>);
    case 30: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mLevelsIntensity, 0>);
    case 31: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mLevelsSaturationR, 0>);
    case 32: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mLevelsSaturationG, 0>);
    case 33: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mLevelsSaturationB, 0>);
    case 34: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mLevelsSaturationRGB, 0>);
    case 35: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbTonemapEnabled, 0x11>);
    case 36: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mTonemapIntensity, 0x1>);
    case 37: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mTonemapWhitePoint, 0x1>);
    case 38: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mTonemapBlackPoint, 0x1>);
    case 39: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbAmbientOcclusionEnabled, 0x5>);
    case 40: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mAmbientOcclusionIntensity, 0x1>);
    case 41: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mAmbientOcclusionFalloff, 0x1>);
    case 42: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mAmbientOcclusionRadius, 0>);
    case 43: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mAmbientOcclusionLightmap, 0x1>);
    case 44: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbFogEnabled, 0x1>);
    case 45: return MakeMethodCallback(s, &Scene::OnRenderColor<&S::mFogColor, 0x1>);
    case 46: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mFogNear, 0x1>);
    case 47: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mFogFar, 0x1>);
    case 48: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbFrameBufferScaleOverride, 0>);
    case 49: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mFrameBufferScaleFactor, 0>);
    case 50: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbSpecularMultiplierEnabled, 0x4>);
    case 51: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mSpecularColorMultiplier, 0x4>);
    case 52: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mSpecularIntensityMultiplier, 0x4>);
    case 53: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mSpecularExponentMultiplier, 0x1>);
    case 54: return MakeMethodCallback(s, &Scene::OnRenderSetting<bool, &S::mbHDRLightmapsEnabled, 0x4>);
    case 55: return MakeMethodCallback(s, &Scene::OnRenderSetting<float, &S::mHDRLightmapsIntensity, 0x4>);
    default: return nullptr;
    }
}

PropertySet* PropertiesOf(const Ptr<Agent>& agent) {
    if (!agent) return nullptr;
    Handle<PropertySet> props;
    return agent->GetProperties(props).GetObject();
}

} // namespace

SceneInstData::SceneInstData(Agent* agent) : mpAgent(agent), mpScene(agent ? agent->mpScene : nullptr) {
    PropertySet* props = PropertiesOf(mpAgent);
    if (!props || !mpScene) return;
    for (int key = 0; key < kKeyCount; ++key) props->AddKeyCallback(Symbol(kKeyNames[key]), MakeHandler(mpScene, key));
    props->CallAllKeyCallbacksForTarget(mpScene);
}

SceneInstData::~SceneInstData() {
    if (PropertySet* props = PropertiesOf(mpAgent); props && mpScene) props->RemoveAllCallbacks(mpScene);
    mpAgent = nullptr;
    mpScene = nullptr;
}

void SceneInstData::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || agent->mbReferenced || !agent->mpNode || !agent->mpScene) return;
    if (!AgentUsesModule(agent, moduleFile) || agent->mpScene->GetSceneAgent() != agent) return;
    void* block = EngineHeap::Alloc(sizeof(SceneInstData), alignof(SceneInstData));
    if (!block) return;
    agent->mpNode->AddObjData(new (block) SceneInstData(agent), Symbol());
}

const char* const* SceneInstData::GetKeyNames() { return kKeyNames; }

void SceneInstData::BuildMetaClass(MetaClassDescription& d) {
    // Objects of it are made by their owners only, never in place by description.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
}
