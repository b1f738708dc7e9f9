#include "chore/AutoActingProject.h"

#include "resource/PropertyResourceFile.h"

namespace {

Ptr<PropertySet> sConflictPropertySet; // owned

} // namespace

bool CreateAutoActingProjectProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    auto addInt = [&defaults](const char* key, int32_t value) { defaults.SetKeyValue(Symbol(key), value, true); };
    auto addFloat = [&defaults](const char* key, float value) { defaults.SetKeyValue(Symbol(key), value, true); };
    auto addBool = [&defaults](const char* key, bool value) { defaults.SetKeyValue(Symbol(key), value, true); };
    auto addRange = [&defaults](const char* key) {
        defaults.SetKeyValue(Symbol(key), TRange<float>(1.0f, 1.0f), true);
    };
    auto addText = [&defaults](const char* key) { defaults.SetKeyValue(Symbol(key), String(), true); };
    addInt("Procedural Look At Base Priority", 50);
    addInt("Procedural Look Priority Increment", 10);
    addFloat("Procedural Look At Fade Time", 0.3f);
    addFloat("Auto-acted Animation Fade Time Default", 0.25f);
    addFloat("Procedural Look At Strength", 1.0f);
    addFloat("Auto-acted Animation Pre-delay Default", 0.0f);
    addFloat("Auto-acted Animation Post-delay Default", 0.0f);
    addInt("Auto-acted Animation Priority Default", 30);
    addRange("Auto-acted Animation Scale Range Default");
    addRange("Auto-acted Contribution Scale Range Default");
    addFloat("Acting-Command Pause Default Length", 2.0f);
    addFloat("Default min delay for first talking gesture", 0.0f);
    addFloat("Default max delay for first talking gesture", 1.0f);
    addFloat("Default min delay for first listening gesture", 0.0f);
    addFloat("Default max delay for first listening gesture", 1.0f);
    addFloat("Default min delay for first always gesture", 0.0f);
    addFloat("Default max delay for first always gesture", 1.0f);
    addBool("Validate embedded commands on entry", true);
    addFloat("Style Idle Transition Time", 0.5f);
    addFloat("Style Idle Transition In Time Override", -1.0f);
    addFloat("Style Idle Transition Out Time Override", -1.0f);
    addFloat("Style Base Idle Transition Time", 0.5f);
    addFloat("Talking Idle Transition Time", 0.1f);
    addBool("Validate Voice before Auto-acting", true);
    addText("Style Guide Preview Agent");
    addText("Style Guide Preview Lip Sync");
    return MergeDefaultsIntoPropertyResource(location, "project_auto_acting.prop", defaults);
}

bool GetActingKeyValue(PropertySet& set, Symbol key, TRange<float>& out, int mode) {
    return set.GetKeyValue(key, out, mode == 1);
}

bool GetActingKeyValue(PropertySet& set, Symbol key, EnumeTangentModes& out, int mode) {
    return set.GetKeyValue(key, out, mode == 1);
}

Handle<PropertySet> GetConflictPropertySet() {
    if (!sConflictPropertySet) sConflictPropertySet = new PropertySet;
    return sConflictPropertySet->GetOwnerHandle();
}

void ClearConflictPropertySet() {
    if (PropertySet* set = sConflictPropertySet.get()) set->ClearKeys(false);
}

void ReleaseConflictPropertySet() {
    PropertySet* set = sConflictPropertySet.get();
    sConflictPropertySet = nullptr;
    delete set;
}

bool HasConflictPropertySet() { return sConflictPropertySet.get() != nullptr; }

void StyleGuideModuleShutdown() {}
