#include "app/ModuleHooks.h"

#include "anim/AnimSceneHooks.h"
#include "app/Cursor.h"
#include "scene/AgentModules.h"
#include "scene/SceneModules.h"
#include "text/TextModules.h"

void InstallEngineModuleHooks() {
    InstallSceneModules();
    InstallAnimSceneHooks();
    InstallTextModules();
    SetModuleDefaultsHook("module_cursor.prop", &Cursor::RegisterModuleDefaults);
}
