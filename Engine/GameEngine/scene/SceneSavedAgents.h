#pragma once
// Agents as saved games see them: the views a save records and the placing of a loaded
// agent. The program's saved-games world (SaveLoadWorld) answers through these. Main
// thread only.
#include <vector>

#include "resource/SaveGame.h"
#include "resource/SaveLoadWorld.h"

// Every agent of the global agent list, in list order.
void CollectSavedGameAgents(std::vector<SaveLoadAgent>& out);
// The agent's root node takes the stored local position, then orientation, and is hung
// under the stored agent's node when attached and that agent exists. False, nothing
// changed, while the agent does not exist.
bool ApplySavedGameAgentInfo(const SaveGame::AgentInfo& info);
