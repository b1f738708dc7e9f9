#pragma once
// The game-logic property set: the one global set that holds the story's state (flags,
// counters, choices). Rules read and write it through their "Game Logic" items, scripts
// through the GameLogic* functions. After InitGameLogic it is the runtime set
// "runtime_game_logic.prop" (which saved games record), whose only parent is the set the
// preference "Default Game Logic Properties" names. Holders (rules, rule sets) copy the
// handle current when they are made or read. See docs/game-logic.md. Main thread only.
#include "core/String.h"
#include "resource/Handle.h"

class Agent;
class PropertySet;

constexpr const char* kRuntimeGameLogicName = "runtime_game_logic.prop";
constexpr const char* kDefaultGameLogicPropertiesKey = "Default Game Logic Properties";

// The game-logic handle; empty before InitGameLogic and after ShutdownGameLogic.
Handle<PropertySet>& GetGameLogicProperties();

// Start-up: the runtime set becomes the game-logic set and the set the preference names
// its parent (SetGameLogicParent). preferences may be null (no parent then).
void InitGameLogic(PropertySet* preferences);
// The preference's String (searching the parents). When the chain lacks the key it is
// made in preferences itself with the empty String. Empty for null preferences or a
// value of another type.
String GetDefaultGameLogicName(PropertySet* preferences);
// Shutdown: the handle is emptied.
void ShutdownGameLogic();

// The set loses its parents, then its keys with their callbacks. Nothing when it cannot
// be loaded.
void ClearGameLogic();
// Nothing when h is the set or one of its ancestors. Otherwise the set is cleared and h,
// when it loads, becomes its only parent (no callbacks fired).
void SetGameLogicParent(const Handle<PropertySet>& h);
// The agent's property set becomes the game-logic set; earlier holders keep the old
// handle. A null agent changes nothing.
void SetGameLogicAgent(Agent* agent);
// Accepted and ignored: the set reports changes through its key callbacks.
void SetGameLogicChangedCallback(const String& functionName);
