#pragma once
// The part of an agent that input and cursors use: its name and the weak identity that
// raw events and cursors hold it by. The scene subsystem's full agent takes this place;
// until then scenes (and tests) make these directly.
#include "core/String.h"
#include "core/WeakPointerID.h"

class ObjOwner;

class Agent : public WeakPointerID {
public:
    Agent() = default;
    explicit Agent(String name) : mName(std::move(name)) {}

    // Substituted for "<AGENT>" in mapping function names and reported as "agentName".
    String mName;
    // The agent's node, whose attached objects hold its module data (its Rollover among
    // them); null for an agent without one. Not owned.
    ObjOwner* mpNode = nullptr;
};
