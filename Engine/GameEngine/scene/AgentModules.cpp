#include "scene/AgentModules.h"

#include <cstring>

#include "meta/FunctionImpl.h"
#include "resource/PropertyResourceFile.h"
#include "resource/ResourceConcreteLocation.h"
#include "scene/Agent.h"

namespace {

const char* const kModuleFiles[kModuleFileCount] = {
    "module_scene.prop",       "module_light.prop",        "module_camera.prop",
    "module_selectable.prop",  "module_skeleton.prop",     "module_renderable.prop",
    "module_path_to.prop",     "module_nav_cam.prop",      "module_text.prop",
    "module_rollover.prop",    "module_trigger.prop",      "module_dialog.prop",
    "module_footsteps.prop",   "module_walk_animator.prop", "module_style.prop",
    "module_cursor.prop",      "module_lipsync.prop",      "module_movieplayer.prop",
    "module_sound_3d.prop",    "module_viewport.prop",     "module_after_effect.prop",
};

// The file each attach step is given: the lip-sync file twice, the cursor file never.
const int kStepFiles[kModuleAttachStepCount] = {
    eModuleFile_Scene,       eModuleFile_Light,       eModuleFile_Camera,   eModuleFile_Selectable,
    eModuleFile_Skeleton,    eModuleFile_Renderable,  eModuleFile_PathTo,   eModuleFile_NavCam,
    eModuleFile_Text,        eModuleFile_Rollover,    eModuleFile_Trigger,  eModuleFile_Dialog,
    eModuleFile_Footsteps,   eModuleFile_WalkAnimator, eModuleFile_Style,   eModuleFile_LipSync,
    eModuleFile_LipSync,     eModuleFile_MoviePlayer, eModuleFile_Sound3d,  eModuleFile_Viewport,
    eModuleFile_AfterEffect,
};

// The files whose defaults InitModulePropertySets writes, in order.
const char* const kDefaultsSteps[] = {
    "module_null.prop",
    "module_light.prop",
    "module_camera.prop",
    "module_selectable.prop",
    "module_renderable.prop",
    "module_text.prop",
    "module_rollover.prop",
    "module_trigger.prop",
    "module_dialog_choice.prop",
    "module_dialog.prop",
    "module_dlg_choice_presentation.prop",
    "module_dlgProps_all.prop",
    "module_dlgProps_ScriptOutput.prop",
    "module_dlgProps_OutputIndex.prop",
    "module_dlgProps_OutdatedChore.prop",
    "module_walk_animator.prop",
    "module_path_to.prop",
    "module_nav_cam.prop",
    "module_footsteps.prop",
    "module_cursor.prop",
    "module_style.prop",
    "module_lipsync.prop",
    "project_lipsync2.prop",
    "module_movieplayer.prop",
    "module_after_effect.prop",
    "module_viewport.prop",
    "module_animation.prop",
    "module_procedual_look_at.prop",
    "module_sound_data.prop",
    "module_sound_3d_params.prop",
    "module_sound_3d.prop",
    "module_inversekinematics.prop",
    "module_inversekinematicsattach.prop",
    nullptr,
};
constexpr int kDefaultsStepCount = int(sizeof(kDefaultsSteps) / sizeof(kDefaultsSteps[0])) - 1;

Handle<PropertySet> gHandles[kModuleFileCount];
ModuleAttachFn gAttach[kModuleAttachStepCount] = {};
ModuleDefaultsFn gDefaults[kDefaultsStepCount] = {};
bool gLipSync2Enabled = false;

void OnLipSync2Changed(bool enabled) { gLipSync2Enabled = enabled; }

int DefaultsStepOf(const String& name) {
    for (int i = 0; i < kDefaultsStepCount; ++i)
        if (name == kDefaultsSteps[i]) return i;
    return -1;
}

} // namespace

const char* GetModuleFileName(int file) { return file >= 0 && file < kModuleFileCount ? kModuleFiles[file] : nullptr; }

const Handle<PropertySet>& GetModulePropertyHandle(int file) {
    static const Handle<PropertySet> kNone;
    return file >= 0 && file < kModuleFileCount ? gHandles[file] : kNone;
}

int GetModuleFileOfStep(int step) { return step >= 0 && step < kModuleAttachStepCount ? kStepFiles[step] : -1; }

void InitModulePropertyHandles(PropertySet* prefs) {
    for (int i = 0; i < kModuleFileCount; ++i) gHandles[i] = Handle<PropertySet>(ResourceAddress(kModuleFiles[i]));
    if (prefs) prefs->AddKeyCallback(Symbol("Enable LipSync 2.0"), MakeFunctionCallback(&OnLipSync2Changed));
}

void ShutdownModulePropertyHandles() {
    for (Handle<PropertySet>& handle : gHandles) handle.Clear();
}

bool IsLipSync2Enabled() { return gLipSync2Enabled; }

bool AgentUsesModule(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || moduleFile.IsEmpty()) return false;
    Handle<PropertySet> props;
    PropertySet* set = agent->GetProperties(props).GetObject();
    return set && set->IsParentOrSelf(moduleFile, true);
}

PropertySet* ModuleAgentProperties(Agent* agent) {
    if (!agent) return nullptr;
    Handle<PropertySet> props;
    return agent->GetProperties(props).GetObject();
}

void SetModuleAttachHook(int step, ModuleAttachFn fn) {
    if (step >= 0 && step < kModuleAttachStepCount && step != eAttach_Dialog) gAttach[step] = fn;
}

void Agent::AttachModules(Agent* agent) {
    if (!agent) return;
    for (int step = 0; step < kModuleAttachStepCount; ++step)
        if (gAttach[step]) gAttach[step](agent, gHandles[kStepFiles[step]]);
}

void SetModuleDefaultsHook(const String& name, ModuleDefaultsFn fn) {
    const int step = DefaultsStepOf(name);
    if (step >= 0) gDefaults[step] = fn;
}

const char* const* GetModuleDefaultsSteps() { return kDefaultsSteps; }

bool InitModulePropertySets(const Ptr<ResourceConcreteLocation>& location) {
    if (!location) return false;
    bool ok = true;
    for (int i = 0; i < kDefaultsStepCount; ++i) {
        if (gDefaults[i]) {
            ok &= gDefaults[i](location);
            continue;
        }
        PropertySet none;
        ok &= MergeDefaultsIntoPropertyResource(location, kDefaultsSteps[i], none);
    }
    // The 3D sound file inherits its parameters whichever writer made it.
    PropertySet withParent;
    withParent.AddParent(Handle<PropertySet>(ResourceAddress("module_sound_3d_params.prop")), false);
    ok &= MergeDefaultsIntoPropertyResource(location, "module_sound_3d.prop", withParent);
    return ok;
}
