#pragma once
// ActorAgentMapper: the older translation from actor names to agent names (resource
// extension "aam"), kept for projects without an agent map: a property set whose keys are
// the actor names' Symbols and whose String values name the agents, and the set of actors
// that are action actors.
//
// Description "ActorAgentMapper", flags 0, extension "aam", stored member by member
// (mActorAgentMap in the property set's own stored form, then mActionActors, each in a size
// block). Operations 4, 16 and SetObjectName (22) do nothing and answer 1: a loaded mapper
// keeps no name. Main thread only.
#include "core/String.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class ActorAgentMapper {
public:
    // Both members empty; the property set is marked as a mapper's (its flag 0x40).
    ActorAgentMapper();

    PropertySet mActorAgentMap;  // actor name's Symbol -> agent name (String)
    Set<String> mActionActors;   // actors that are action actors

    // The mapper named by the preference "Actor to Agent Map"; empty without one.
    static Handle<ActorAgentMapper> GetActorAgentMapperHandle();
    // The look-ups of the project: a non-empty agent map answers alone (and knows no action
    // actors); else the mapper (actor keys in any case); else nothing.
    static String ActorToAgent(const String& actor);
    static bool IsActor(const String& name);
    static bool IsActionActor(const String& actor);

    GE_META_CLASS("ActorAgentMapper", 0);
    static constexpr const char* kMetaExtension = "aam";
};
