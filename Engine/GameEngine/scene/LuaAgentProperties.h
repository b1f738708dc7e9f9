#pragma once
// The Agents family's property-set functions: the agent's sets as script objects (agent,
// transient, runtime, scene and class sets), reading, testing and writing keys of the agent
// set (writes land in the runtime set) and of the scene set, copying or removing groups of
// keys, parenthood, and the light group of every texture ("Render Lighting Groups").
// Keys are read with ScriptArgToSymbol, sets with ScriptArgToHandle<PropertySet>; a set
// that cannot be loaded counts as none. No function raises a Lua error. See
// docs/scene-agent-scripts.md. Main thread only.

// Adds the fourteen property-set functions to the Agents family.
void AddAgentPropertyScriptFunctions();
