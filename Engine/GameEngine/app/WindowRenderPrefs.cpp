#include "app/WindowRenderPrefs.h"

#include <typeinfo>

#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "core/Color.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "meta/TypedValueCallback.h"
#include "resource/PropertySet.h"

namespace {

struct RenderPrefsState {
    WindowRenderPrefs::Values values;
    bool installed = false;
    bool deviceInstalled = false;
    WindowRenderPrefs::SceneInvalidator invalidator = nullptr;
};

RenderPrefsState gState;
// The targets the window's and the device's callbacks are bound to.
char gWindowTarget;
char gDeviceTarget;

// A key callback for values of exactly T, bound to the window's or the device's target.
template <class T> class TypedKeyCallback final : public TypedValueCallback<T> {
public:
    using Handler = void (*)(const T& value);
    TypedKeyCallback(Handler handler, void* target) : mHandler(handler), mpTarget(target) {}
    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) && static_cast<const TypedKeyCallback&>(other).mHandler == mHandler;
    }
    void* GetTarget() const override { return mpTarget; }

protected:
    void OnValue(const T& value) override { mHandler(value); }

private:
    Handler mHandler;
    void* mpTarget;
};

void InvalidateScenes() {
    if (gState.invalidator) gState.invalidator(WindowRenderPrefs::kInvalidateFlags);
}

void OnLegacyLightLimits(const bool& v) {
    gState.values.legacyLightLimits = v;
    InvalidateScenes();
}

void OnExtendedSpecular(const bool& v) {
    gState.values.extendedSpecular = v;
    InvalidateScenes();
}

void OnForceLoadFullTextures(const bool& v) { gState.values.forceLoadFullTextures = v; }

void OnBackgroundColor(const Color& v) { GameWindow::SetClearColor(v); }

void OnTextureQuality(const int32_t& v) { GameWindow::SetTextureLevel(v); }

PropertySet* Preferences(PropertySet* given) { return given ? given : GameEngine::GetPreferences(); }

} // namespace

void WindowRenderPrefs::Install(PropertySet* preferences) {
    PropertySet* set = Preferences(preferences);
    if (gState.installed || !set) return;
    using B = TypedKeyCallback<bool>;
    set->AddKeyCallback(Symbol("Legacy Light Limits"), new B(OnLegacyLightLimits, &gWindowTarget));
    set->AddKeyCallback(Symbol("Extended Specular"), new B(OnExtendedSpecular, &gWindowTarget));
    set->AddKeyCallback(Symbol("Force Load Full Textures"), new B(OnForceLoadFullTextures, &gWindowTarget));
    gState.installed = true;
    set->CallAllKeyCallbacksForTarget(&gWindowTarget);
}

void WindowRenderPrefs::InstallDeviceCallbacks(PropertySet* preferences) {
    PropertySet* set = Preferences(preferences);
    if (gState.deviceInstalled || !set) return;
    set->AddKeyCallback(Symbol("Background Color"), new TypedKeyCallback<Color>(OnBackgroundColor, &gDeviceTarget));
    set->AddKeyCallback(Symbol("Texture Quality"), new TypedKeyCallback<int32_t>(OnTextureQuality, &gDeviceTarget));
    gState.deviceInstalled = true;
    set->CallAllKeyCallbacksForTarget(&gDeviceTarget);
}

void WindowRenderPrefs::Remove(PropertySet* preferences) {
    if (PropertySet* set = Preferences(preferences)) {
        set->RemoveAllCallbacks(&gWindowTarget);
        set->RemoveAllCallbacks(&gDeviceTarget);
    }
    gState.installed = false;
    gState.deviceInstalled = false;
}

bool WindowRenderPrefs::IsInstalled() { return gState.installed; }

const WindowRenderPrefs::Values& WindowRenderPrefs::Get() { return gState.values; }

void WindowRenderPrefs::SetSceneInvalidator(SceneInvalidator invalidator) { gState.invalidator = invalidator; }

void WindowRenderPrefs::ResetForTest() { gState = RenderPrefsState(); }
