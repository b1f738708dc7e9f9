#pragma once
// The Agents script family. AddAgentScriptFunctions is the family's one registration
// function (the program's family table calls it); each file of the family has its own
// table and adder, called from there with one line per file.

class Agent;
class String;

void AddAgentScriptFunctions();

// Creation, duplication, lookup, names, hiding, restoring and destruction (LuaAgents.cpp).
void AddAgentCreationScriptFunctions();

// The deep duplicate's name (or "" on failure). With children, the source's child agents
// are duplicated too, each hung under the duplicate. name null: a free name made from the
// source's (MakeUniqueAgentName).
String DuplicateAgentDeep(Agent* source, const String* name, bool withChildren);
// base followed by 1, 2, ...: the first that no agent has.
String MakeUniqueAgentName(const String& base);
