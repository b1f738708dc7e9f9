#include "scene/SelectionModules.h"

#include <vector>

#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/LuaScenes.h"
#include "scene/PathTo.h"
#include "scene/Rollover.h"
#include "scene/SceneOpening.h"
#include "scene/SceneScriptServices.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"
#include "script/ScriptAgentBox.h"

namespace {

struct Module {
    int step;
    ModuleAttachFn attach;
    const char* file;
    ModuleDefaultsFn defaults;
};

constexpr Module kModules[] = {
    {eAttach_Selectable, &Selectable::Attach, "module_selectable.prop", &RegisterSelectableModuleDefaults},
    {eAttach_PathTo, &PathTo::Attach, "module_path_to.prop", &RegisterPathToModuleDefaults},
    {eAttach_Rollover, &Rollover::Attach, "module_rollover.prop", &RegisterRolloverModuleDefaults},
    {eAttach_Trigger, &Trigger::Attach, "module_trigger.prop", &RegisterTriggerModuleDefaults},
};

// The game-selectable entries in list order, for the scene script functions.
void ListGameSelectables(std::vector<SceneSelectableEntry>& out) {
    const Selectable::SelectableList& list = Selectable::GetList();
    for (Selectable* s = list.GetHead(); s && s->mbGameSelectable; s = Selectable::SelectableList::Next(s))
        if (s->mpAgent) out.push_back(SceneSelectableEntry{s->mpAgent.get(), s->mBoundingBox});
}

// The maths functions' agent argument: the box of its Selectable, as stored, and the
// agent's world transform that places it.
bool ReadAgentSelectionBox(lua_State* L, int index, BoundingBox& box, Transform& world) {
    Ptr<Agent> agent = ScriptArgToAgent(L, index);
    Selectable* selectable = agent ? Selectable::Get(agent.get()) : nullptr;
    if (!selectable) return false;
    box = selectable->mBoundingBox;
    world = agent->GetWorldTransform();
    return true;
}

void SetClearTriggersInside(void (*clear)()) {
    SceneOpenHooks hooks = GetSceneOpenHooks();
    hooks.clearTriggersInside = clear;
    SetSceneOpenHooks(&hooks);
}

} // namespace

void InstallSelectionModules() {
    for (const Module& m : kModules) {
        SetModuleAttachHook(m.step, m.attach);
        SetModuleDefaultsHook(m.file, m.defaults);
    }
    SetClearTriggersInside(&Trigger::ClearAllInside);
    SetCollectGameSelectables(&ListGameSelectables);
    SetScriptAgentBoxReader(&ReadAgentSelectionBox);
}

void UninstallSelectionModules() {
    for (const Module& m : kModules) {
        SetModuleAttachHook(m.step, nullptr);
        SetModuleDefaultsHook(m.file, nullptr);
    }
    SetClearTriggersInside(nullptr);
    SetCollectGameSelectables(nullptr);
    SetScriptAgentBoxReader(nullptr);
}
