#include "app/WindowRenderPrefs.h"

#include <typeinfo>

#include "app/GameEngine.h"
#include "core/FunctionBase.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "resource/PropertySet.h"

namespace {

struct RenderPrefsState {
    WindowRenderPrefs::Values values;
    bool installed = false;
    WindowRenderPrefs::SceneInvalidator invalidator = nullptr;
};

RenderPrefsState gState;
// The window-owned target every callback is bound to.
char gTarget;

// A bool key's callback; a value of another type is ignored.
class BoolKeyCallback final : public FunctionBase {
public:
    BoolKeyCallback(bool WindowRenderPrefs::Values::*field, bool invalidates)
        : mField(field), mInvalidates(invalidates) {}
    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) && static_cast<const BoolKeyCallback&>(other).mField == mField;
    }
    void* GetTarget() const override { return &gTarget; }
    const MetaClassDescription* GetArg1Description() const override { return GetMetaClassDescription<bool>(); }
    void Call1(void* value, const MetaClassDescription* desc) override {
        if (!value || desc != GetMetaClassDescription<bool>()) return;
        gState.values.*mField = *static_cast<const bool*>(value);
        if (mInvalidates && gState.invalidator) gState.invalidator(WindowRenderPrefs::kInvalidateFlags);
    }
    void Call2(void* v1, const MetaClassDescription* d1, void*, const MetaClassDescription*) override { Call1(v1, d1); }
    void Call3(void* v1, const MetaClassDescription* d1, void*, const MetaClassDescription*, void*,
               const MetaClassDescription*) override {
        Call1(v1, d1);
    }
    void Call4(void* v1, const MetaClassDescription* d1, void*, const MetaClassDescription*, void*,
               const MetaClassDescription*, void*, const MetaClassDescription*) override {
        Call1(v1, d1);
    }

private:
    bool WindowRenderPrefs::Values::*mField;
    bool mInvalidates;
};

PropertySet* Preferences(PropertySet* given) { return given ? given : GameEngine::GetPreferences(); }

} // namespace

void WindowRenderPrefs::Install(PropertySet* preferences) {
    PropertySet* set = Preferences(preferences);
    if (gState.installed || !set) return;
    using V = Values;
    set->AddKeyCallback(Symbol("Legacy Light Limits"), new BoolKeyCallback(&V::legacyLightLimits, true));
    set->AddKeyCallback(Symbol("Extended Specular"), new BoolKeyCallback(&V::extendedSpecular, true));
    set->AddKeyCallback(Symbol("Force Load Full Textures"), new BoolKeyCallback(&V::forceLoadFullTextures, false));
    gState.installed = true;
    set->CallAllKeyCallbacksForTarget(&gTarget);
}

void WindowRenderPrefs::Remove(PropertySet* preferences) {
    if (PropertySet* set = Preferences(preferences)) set->RemoveAllCallbacks(&gTarget);
    gState.installed = false;
}

bool WindowRenderPrefs::IsInstalled() { return gState.installed; }

const WindowRenderPrefs::Values& WindowRenderPrefs::Get() { return gState.values; }

void WindowRenderPrefs::SetSceneInvalidator(SceneInvalidator invalidator) { gState.invalidator = invalidator; }

void WindowRenderPrefs::ResetForTest() { gState = RenderPrefsState(); }
