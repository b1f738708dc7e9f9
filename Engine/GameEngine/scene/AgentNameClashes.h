#pragma once
// Agents a scene could not make because their names are in use: while a scope is open the
// clashes are counted and reported once when it closes (a scene of many copies of one
// record would otherwise print a line per copy); outside one each is reported at once.
// Main thread only.
#include <cstdint>

#include "core/String.h"

class AgentNameClashes {
public:
    explicit AgentNameClashes(const String& sceneName);
    ~AgentNameClashes();
    AgentNameClashes(const AgentNameClashes&) = delete;
    AgentNameClashes& operator=(const AgentNameClashes&) = delete;

    // Notes that agentName of sceneName was not made.
    static void Note(const String& agentName, const String& sceneName);

private:
    String mScene;
    String mFirst;
    int64_t mCount = 0;
    AgentNameClashes* mpOuter = nullptr;
};
