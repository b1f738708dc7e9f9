#include "script/ScriptDialogHost.h"

namespace {

ScriptDialogHost gBaseDialogHost;
ScriptDialogHost* gDialogHost = &gBaseDialogHost;

} // namespace

ScriptDialogHost& GetScriptDialogHost() { return *gDialogHost; }

void SetScriptDialogHost(ScriptDialogHost* host) { gDialogHost = host ? host : &gBaseDialogHost; }
