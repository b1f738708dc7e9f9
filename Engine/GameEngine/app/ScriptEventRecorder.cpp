#include "app/ScriptEventRecorder.h"

namespace {
ScriptEventRecorder* gpRecorder = nullptr;
} // namespace

void SetScriptEventRecorder(ScriptEventRecorder* recorder) { gpRecorder = recorder; }
ScriptEventRecorder* GetScriptEventRecorder() { return gpRecorder; }
