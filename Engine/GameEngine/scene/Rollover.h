#pragma once
// Rollover: the agent module that tells a cursor how to look over its agent. An agent whose
// chain holds "module_rollover.prop" gets one at set-up, attached to its root node under
// the empty Symbol; it follows "Rollover Cursor Props" and keeps that set locked in memory
// (one lock, moved on each change, dropped when the module dies). The cursor code finds it
// on the node; the other rollover keys (text, colours, mesh) are read by the Rollover
// script functions. Engine heap; description "Rollover", no members; a copy holds a lock
// of its own. Main thread only.
#include "core/Ptr.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class ResourceConcreteLocation;

class Rollover {
public:
    Rollover() = default;
    // A copy points at the same agent and props, and holds a lock of its own on the props.
    Rollover(const Rollover&) = default;
    Rollover& operator=(const Rollover&) = default;
    // Drops the key callback it registered; the lock goes with the handle.
    ~Rollover();

    // The agent's Rollover; null when the agent has no node, or has none and create is
    // false. With create a new one (both fields empty) is attached.
    static Rollover* Get(Agent* agent, bool create);
    // The attach step: a new Rollover for an agent using moduleFile.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);

    // Binds "Rollover Cursor Props", applies its value and loads the set when named.
    void SetAgent(Agent* agent);
    // The lock moves from the held set's record to the new one's.
    void SetCursorProps(const Handle<PropertySet>& props) { mhCursorProps = props; }

    // Not counted: the agent owns its node and so this object.
    Ptr<Agent> mpAgent;
    HandleLock<PropertySet> mhCursorProps;

    GE_META_CLASS("Rollover", 0);
};

// "module_rollover.prop": the five keys and their defaults.
bool RegisterRolloverModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
