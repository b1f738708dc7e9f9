// The scene's handlers of its scene keys, the FX colour in force and the audio getters.
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneAudioSettings.h"

namespace {

// The agent of the scene's record of that name, or null.
Agent* RecordAgent(Scene& scene, const String& name) {
    Scene::AgentInfo* info = name.empty() ? nullptr : scene.FindAgentInfo(Symbol(name));
    return info ? info->mpAgent.get() : nullptr;
}

// The old lock goes before the new record is locked and loaded.
void ReplaceLocked(HandleLock<WalkBoxes>& held, const Handle<WalkBoxes>& next) {
    held = Handle<WalkBoxes>();
    held = next;
    held.GetObject();
}

} // namespace

void Scene::OnAmbientColor(const Color& color) {
    if (mAmbientColor == color) return;
    mAmbientColor = color;
    SetRenderDirty(0x4);
}

void Scene::OnShadowColor(const Color& color) {
    if (mShadowColor == color) return;
    mShadowColor = color;
    SetRenderDirty(0x1);
}

// The camera layers resolve "Active Camera" (stand-in until they land: nothing).
void Scene::OnActiveCameraKey(String name) { (void)name; }

void Scene::OnWalkBoxes(Handle<WalkBoxes> boxes) { ReplaceLocked(mhWalkBoxes, boxes); }

void Scene::OnFootstepWalkBoxes(Handle<WalkBoxes> boxes) { ReplaceLocked(mhFootstepWalkBoxes, boxes); }

void Scene::OnExcludeFromSaveGames(bool exclude) {
    if (exclude)
        mSceneFlags |= eExcludeFromSaveGames;
    else
        mSceneFlags &= ~uint32_t(eExcludeFromSaveGames);
}

void Scene::OnAudioListener(String name) { mpAudioListener = RecordAgent(*this, name); }

void Scene::OnAudioPlayerOrigin(String name) { mpAudioPlayerOrigin = RecordAgent(*this, name); }

template <int Setting> void Scene::OnAudioSetting(float value) {
    SceneAudioSettings::Set(SceneAudioSettings::Setting(Setting), value);
}
template void Scene::OnAudioSetting<SceneAudioSettings::eMaster>(float);
template void Scene::OnAudioSetting<SceneAudioSettings::eVoice>(float);
template void Scene::OnAudioSetting<SceneAudioSettings::eSFX>(float);
template void Scene::OnAudioSetting<SceneAudioSettings::eMusic>(float);
template void Scene::OnAudioSetting<SceneAudioSettings::eAmbient>(float);
template void Scene::OnAudioSetting<SceneAudioSettings::eReverbScale>(float);

void Scene::OnReverbPreset(SoundReverbPreset preset) { SceneAudioSettings::SetReverbPreset(preset.mPreset); }

// ---- FX colour in force

bool Scene::IsFXColorEnabled() const { return mRenderSettings.mbFXColorEnabled || mRenderSettings.mbCameraFXColorEnabled; }

Color Scene::GetFXColor() const {
    return mRenderSettings.mbCameraFXColorEnabled ? mRenderSettings.mCameraFXColor : mRenderSettings.mFXColor;
}

float Scene::GetFXColorOpacity() const {
    return mRenderSettings.mbCameraFXColorEnabled ? mRenderSettings.mCameraFXColorOpacity
                                                  : mRenderSettings.mFXColorOpacity;
}

void Scene::SetFXColorEnabled(bool enabled) {
    OnRenderSetting<bool, &SceneRenderSettings::mbCameraFXColorEnabled, 0x11>(enabled);
}

void Scene::SetFXColor(const Color& color) { OnRenderColor<&SceneRenderSettings::mCameraFXColor, 0x1>(color); }

void Scene::SetFXColorOpacity(float opacity) {
    OnRenderSetting<float, &SceneRenderSettings::mCameraFXColorOpacity, 0x1>(opacity);
}

// ---- audio getters

Handle<SoundReverbDefinition> Scene::GetReverbDefinition() const {
    if (Camera* camera = GetActiveCamera())
        if (camera->mhAudioReverbOverride.GetObject()) return camera->mhAudioReverbOverride;
    return mhReverbDefinition;
}

Ptr<Agent> Scene::GetAudioListener() const {
    Camera* camera = GetActiveCamera();
    if (camera && camera->mpAudioListenerOverride) return camera->mpAudioListenerOverride;
    if (Agent* listener = mpAudioListener.Get()) return Ptr<Agent>(listener);
    if (camera && camera->mpAgent) return camera->mpAgent;
    return nullptr;
}

Ptr<Agent> Scene::GetAudioPlayerOrigin() const {
    Camera* camera = GetActiveCamera();
    if (camera && camera->mpAudioPlayerOriginOverride) return camera->mpAudioPlayerOriginOverride;
    return Ptr<Agent>(mpAudioPlayerOrigin.Get());
}
