#include "core/ScriptCallbackMaker.h"

namespace {
ScriptCallbackMaker* gScriptCallbackMaker = nullptr;
} // namespace

void SetScriptCallbackMaker(ScriptCallbackMaker* maker) { gScriptCallbackMaker = maker; }

ScriptCallbackMaker* GetScriptCallbackMaker() { return gScriptCallbackMaker; }
