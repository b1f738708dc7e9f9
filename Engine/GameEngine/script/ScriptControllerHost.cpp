#include "script/ScriptControllerHost.h"

namespace {

ScriptControllerHost gBase;
ScriptControllerHost* gHost = &gBase;

} // namespace

ScriptControllerHost& GetScriptControllerHost() { return *gHost; }

void SetScriptControllerHost(ScriptControllerHost* host) { gHost = host ? host : &gBase; }
