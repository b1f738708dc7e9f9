#include "scene/SelectionModules.h"

#include "scene/AgentModules.h"
#include "scene/PathTo.h"
#include "scene/Rollover.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"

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

} // namespace

void InstallSelectionModules() {
    for (const Module& m : kModules) {
        SetModuleAttachHook(m.step, m.attach);
        SetModuleDefaultsHook(m.file, m.defaults);
    }
}

void UninstallSelectionModules() {
    for (const Module& m : kModules) {
        SetModuleAttachHook(m.step, nullptr);
        SetModuleDefaultsHook(m.file, nullptr);
    }
}
