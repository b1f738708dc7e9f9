#pragma once
// PathTo: the agent module that mirrors an agent's path-following keys into a record the
// movement code reads. An agent whose chain holds "module_path_to.prop" gets one at set-up,
// attached to its root node under the empty Symbol; each field follows its key ("Enable
// Pathing", "Distance Traveled", "Max Path Length", "Walk Radius", "Use Direction").
// The record and its description (type "PathTo", the five members) live here, below the
// movement folder whose path mover reads them (docs/movement.md). Engine heap. Main thread
// only.
#include "core/Ptr.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class ResourceConcreteLocation;

class PathTo {
public:
    PathTo() = default;
    PathTo(const PathTo&) = default;
    PathTo& operator=(const PathTo&) = delete;
    // Drops the key callbacks it registered.
    ~PathTo();

    // The PathTo of the agent's root node, or null.
    static PathTo* Get(Agent* agent);
    // The attach step: a new PathTo for an agent using moduleFile.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);

    // Binds the five keys and applies their values.
    void SetAgent(Agent* agent);
    void SetEnablePathing(const bool& value) { mEnablePathing = value; }
    void SetDistanceTraveled(const float& value) { mDistanceTraveled = value; }
    void SetMaxPathLength(const float& value) { mMaxPathLength = value; }
    void SetRadius(const float& value) { mRadius = value; }
    void SetUseDir(const Vector3& value) { mUseDir = value; }

    Ptr<Agent> mpAgent; // not counted
    bool mEnablePathing = false;
    float mDistanceTraveled = 0.0f;
    float mMaxPathLength = 0.0f;
    float mRadius = 0.0f;
    Vector3 mUseDir;

    GE_META_CLASS("PathTo", 0);
};

// "module_path_to.prop": the six keys and their defaults.
bool RegisterPathToModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
