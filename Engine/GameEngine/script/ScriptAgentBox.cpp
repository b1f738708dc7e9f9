#include "script/ScriptAgentBox.h"

namespace {
ScriptAgentBoxReader gReader = nullptr;
} // namespace

void SetScriptAgentBoxReader(ScriptAgentBoxReader reader) { gReader = reader; }

bool ScriptArgToAgentSelectionBox(lua_State* L, int index, BoundingBox& box, Transform& world) {
    return gReader && gReader(L, index, box, world);
}
