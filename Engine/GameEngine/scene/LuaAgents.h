#pragma once
// The Agents script family. AddAgentScriptFunctions is the family's one registration
// function (the program's family table calls it); each file of the family has its own
// table and adds it from there, one line per file.

void AddAgentScriptFunctions();

// Creation, duplication, lookup, names, hiding, restoring and destruction (LuaAgents.cpp).
void AddAgentCreationScriptFunctions();

// Names the deep duplicate (or "" on failure); the source's children are duplicated too
// when withChildren is set, each hung under the duplicate. name null: a free name made
// from the source's.
class Agent;
class String;
String DuplicateAgentDeep(Agent* source, const String* name, bool withChildren);
// base followed by 1, 2, ... : the first that no agent has.
String MakeUniqueAgentName(const String& base);
