#include "app/WindowRenderPrefs.h"

#include "app/GameEngine.h"
#include "renderdevice/RenderDevice.h"
#include "resource/PropertySet.h"

namespace {

using Prefs = RenderDevice::RenderPrefs;

PropertySet* Preferences(PropertySet* given) { return given ? given : GameEngine::GetPreferences(); }

} // namespace

void WindowRenderPrefs::Install(PropertySet* preferences) { Prefs::Install(Preferences(preferences)); }

void WindowRenderPrefs::Remove(PropertySet* preferences) {
    PropertySet* set = Preferences(preferences);
    Prefs::Remove(set);
    if (set) RenderDevice::RemovePreferenceCallbacks(*set);
}

bool WindowRenderPrefs::IsInstalled() { return Prefs::Get().mbCallbacksRegistered; }

WindowRenderPrefs::Values WindowRenderPrefs::Get() {
    const Prefs& p = Prefs::Get();
    return {p.mbLegacyLightLimits, p.mbExtendedSpecular, p.mbForceLoadFullTextures};
}

void WindowRenderPrefs::SetSceneInvalidator(SceneInvalidator invalidator) { Prefs::SetSceneInvalidator(invalidator); }

void WindowRenderPrefs::ResetForTest() {
    Prefs::Get() = Prefs();
    Prefs::SetSceneInvalidator(nullptr);
}
