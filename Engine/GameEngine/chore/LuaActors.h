#pragma once
// The actor script functions: ActorToAgent, AgentToActor, AgentToModels, ModelToAgents and
// GetAgents, translating through the project's agent map and actor-agent mapper. A name
// argument is a string or a number; any other value but nil reads as "" after one
// "ScriptError" report naming the function. The walks stop at a name already listed, so
// names that differ only by case cannot loop. No function raises a Lua error. Main thread
// only.

// Adds the functions to the agent-actor family (for the program's family table).
void AddAgentActorScriptFunctions();
