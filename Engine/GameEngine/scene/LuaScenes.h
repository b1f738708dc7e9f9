#pragma once
// The Scenes script family: opening, adding, removing, hiding and querying scenes, and
// the functions on a scene's agent records. AddSceneScriptFunctions is its one
// registration function. Main thread only.
#include <vector>

#include "core/BoundingBox.h"

class Agent;
class String;

void AddSceneScriptFunctions();

// The start script SceneOpen (open true) and SceneAdd request: see
// docs/scene-script-functions.md. fileName carries its extension.
struct lua_State;
String BuildSceneStartScript(lua_State* L, int n, const String& fileName, bool open);
// text as a Lua string literal, between double quotes, every byte that could end or
// change it escaped.
String QuoteLuaString(const String& text);

// The selectables, in list order, that scripts may list: each game-selectable entry's
// agent and box. Filled by the selection code; unset, there are none.
struct SceneSelectableEntry {
    Agent* mpAgent = nullptr;
    BoundingBox mBoundingBox;
};
using CollectGameSelectables = void (*)(std::vector<SceneSelectableEntry>& out);
void SetCollectGameSelectables(CollectGameSelectables collect);
