// The scene's handlers of its scene keys, the FX colour in force and the audio getters.
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneAudioSettings.h"
#include "scene/SceneRenderRecorder.h"

namespace {

// The agent of the scene's record of that name, or null.
Agent* RecordAgent(Scene& scene, const String& name) {
    Scene::AgentInfo* info = name.empty() ? nullptr : scene.FindAgentInfo(Symbol(name));
    return info ? info->mpAgent.get() : nullptr;
}

// Assigning a lock drops the old record's lock first; the new record is loaded at once.
void ReplaceLocked(HandleLock<WalkBoxes>& held, const Handle<WalkBoxes>& next) {
    held = next;
    held.GetObject();
}

} // namespace

void Scene::OnAmbientColor(const Color& color) {
    if (mAmbientColor == color) return;
    mAmbientColor = color;
    SendRenderDirty(0x4);
}

void Scene::OnShadowColor(const Color& color) {
    if (mShadowColor == color) return;
    mShadowColor = color;
    SendRenderDirty(0x1);
}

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

bool Scene::IsFXColorEnabled() const { return mRenderSettings.mbFXColorEnabled || mbCameraFXColorEnabled; }

Color Scene::GetFXColor() const { return mbCameraFXColorEnabled ? mCameraFXColor : mRenderSettings.mFXColor; }

float Scene::GetFXColorOpacity() const {
    return mbCameraFXColorEnabled ? mCameraFXColorOpacity : mRenderSettings.mFXColorOpacity;
}

void Scene::SetFXColorEnabled(bool enabled) {
    RecordRenderCall("SetFXColorEnabled", "%g", enabled ? 1.0f : 0.0f);
    if (mbCameraFXColorEnabled == enabled) return;
    mbCameraFXColorEnabled = enabled;
    SendRenderDirty(0x11);
}

void Scene::SetFXColor(const Color& color) {
    RecordRenderCall("SetFXColor", "%g %g %g %g", color.r, color.g, color.b, color.a);
    if (mCameraFXColor == color) return;
    mCameraFXColor = color;
    SendRenderDirty(0x1);
}

void Scene::SetFXColorOpacity(float opacity) {
    RecordRenderCall("SetFXColorOpacity", "%g", opacity);
    if (mCameraFXColorOpacity == opacity) return;
    mCameraFXColorOpacity = opacity;
    SendRenderDirty(0x1);
}

// ---- audio getters

Handle<SoundReverbDefinition> Scene::GetReverbDefinition() {
    if (Camera* camera = GetActiveCamera()) {
        Handle<SoundReverbDefinition> over = camera->GetReverbOverride();
        if (over.GetObject()) return over;
    }
    return mhReverbDefinition;
}

Ptr<Agent> Scene::GetAudioListener() {
    Camera* camera = GetActiveCamera();
    if (camera)
        if (Ptr<Agent> over = camera->GetAudioListenerOverride()) return over;
    if (Agent* listener = mpAudioListener.Get()) return Ptr<Agent>(listener);
    Ptr<Agent> own;
    if (camera) camera->GetAgent(own);
    return own;
}

Ptr<Agent> Scene::GetAudioPlayerOrigin() {
    if (Camera* camera = GetActiveCamera())
        if (Ptr<Agent> over = camera->GetAudioPlayerOriginOverride()) return over;
    return Ptr<Agent>(mpAudioPlayerOrigin.Get());
}
