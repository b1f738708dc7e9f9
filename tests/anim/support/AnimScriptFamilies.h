#pragma once
// The script families of the anim test program. The lists are built once per process, so
// every script test of the program installs this one table.
#include "anim/LuaAnimations.h"
#include "anim/LuaCameras.h"
#include "anim/LuaControllers.h"
#include "scene/LuaAgentControllers.h"
#include "scene/LuaAgentTransforms.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace animtest {

inline void AddScriptFamilies() {
    AddScriptManagerFamilies();
    AddControllerScriptFunctions();
    AddAnimationScriptFunctions();
    AddCameraScriptFunctions();
    AddAgentControllerScriptFunctions();
    AddAgentTransformScriptFunctions();
}
inline const ScriptFamilyAdder kScriptFamilyAdders[] = {&AddScriptFamilies};
inline const bool kScriptFamiliesInstalled = (SetScriptFamilyAdders(kScriptFamilyAdders, 1), true);

} // namespace animtest
