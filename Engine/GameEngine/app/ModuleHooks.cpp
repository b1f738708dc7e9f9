#include "app/ModuleHooks.h"

#include "anim/AnimSceneHooks.h"
#include "app/Cursor.h"
#include "scene/AgentModules.h"

void InstallEngineModuleHooks() {
    InstallAnimSceneHooks();
    SetModuleDefaultsHook("module_cursor.prop", &Cursor::RegisterModuleDefaults);
}
