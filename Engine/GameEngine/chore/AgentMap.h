#pragma once
// AgentMap: the project's list of agents, each with the actor it plays and the models that
// belong to it (resource extension "amap"). Dialog text names actors; the map tells which
// agent plays one.
//
// Descriptions (stored member by member, each member in a size block):
//   "AgentMap"                 flags 0, extension "amap"; maAgents; no operations of its own
//   "AgentMap::AgentMapEntry"  flags 0; mzName, mzActor, mazModels; no operations of its own
// maAgents is the engine map (keys in byte-wise String order; stored as a count, then each
// key and entry) and mazModels the engine set (byte-wise order; a count, then the names).
// An AgentMap is exactly its map: constructing, copying and destroying one does that to
// maAgents. The look-ups compare agent keys exactly and actor and model names ignoring case.
// Main thread only.
#include "core/String.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "resource/Handle.h"

class AgentMap {
public:
    struct AgentMapEntry {
        String mzName;         // the agent, the same text as the entry's key
        String mzActor;        // the actor this agent plays
        Set<String> mazModels; // the agent's models

        GE_META_CLASS("AgentMap::AgentMapEntry", 0);
    };

    Map<String, AgentMapEntry> maAgents; // keyed by the agent name

    // The first agent in key order playing actor (any case); "" when none.
    String ActorToAgent(const String& actor) const;
    // The actor of the agent named exactly so; "" when none.
    String AgentToActor(const String& agent) const;
    // The agent's first model (previous empty), else the model after the first one equal to
    // previous (any case); "" after the last, for an unknown previous or agent.
    String GetNextModel(const String& agent, const String& previous) const;
    // The first agent in key order holding model (any case), after the first one named
    // previous (any case) when previous is given; "" when none.
    String GetNextAgentWithModel(const String& model, const String& previous) const;
    void GetAgents(Set<String>& out) const;
    bool HasAgents() const { return !maAgents.empty(); }
    const AgentMapEntry* FindEntry(const String& agent) const;

    // The map named by the preference "Agent Map" (empty without preferences or key); the
    // first handle made is loaded at once.
    static Handle<AgentMap> GetAgentMapHandle();

    GE_META_CLASS("AgentMap", 0);
    static constexpr const char* kMetaExtension = "amap";
};
