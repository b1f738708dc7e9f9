#pragma once
// An agent's rollover module data: the cursor props shown while a cursor is over the agent
// ("Rollover Cursor Props"), kept locked in memory. It is attached to the agent's node
// under the empty name; the cursor code finds it there and never makes one. Main thread
// only.
#include "resource/Handle.h"

class Agent;
class PropertySet;

class Rollover {
public:
    Rollover() = default;
    // A copy points at the same agent and props, and holds a lock of its own on the props.
    Rollover(const Rollover&) = default;
    Rollover& operator=(const Rollover&) = default;

    // The agent's Rollover; null when the agent has no node, or has none and create is
    // false. With create a new one (both fields empty) is attached.
    static Rollover* Get(Agent* agent, bool create);

    // Not owned: the agent owns its node and so this object.
    Agent* mpAgent = nullptr;
    HandleLock<PropertySet> mhCursorProps;

    GE_META_CLASS("Rollover", 0);
};
