#pragma once
// AfterEffect: the after-effect module of an agent whose chain holds
// "module_after_effect.prop": a flag mSelectable that follows the agent's "Selectable" key
// (the script function RenderSetAgentSelectableAE writes it too). Every record sits in one
// global list while it lives, the newest at the head. Engine heap; attached to the agent's
// root node under the empty Symbol. Description "AfterEffect", member mSelectable; its
// New, Construct and CopyConstruct link the record, Delete and Destroy run the destructor.
// Main thread only.
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "meta/MetaClass.h"

class Agent;
class ResourceConcreteLocation;

class AfterEffect : public ListNode<AfterEffect, 0> {
public:
    using AfterEffectList = IntrusiveList<AfterEffect, 0>;

    // Null agent, mSelectable false, at the head of the global list.
    AfterEffect();
    // The agent and mSelectable of other, linked at the head as a record of its own (not
    // in other's place in the list); no property callbacks are bound.
    AfterEffect(const AfterEffect& other);
    AfterEffect& operator=(const AfterEffect&) = delete;
    // Leaves the agent's callbacks and the global list.
    ~AfterEffect();

    // The attach step: a new record for an agent using moduleFile (no look for an
    // existing one first).
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);
    static const AfterEffectList& GetList();

    // Binds "Selectable" of the agent's property set and applies its current value.
    void SetAgent(Agent* agent);
    void SetSelectable(bool selectable) { mSelectable = selectable; }

    Ptr<Agent> mpAgent;
    bool mSelectable = false;

    GE_META_CLASS("AfterEffect", 0);
};

// "module_after_effect.prop": "Selectable" = false.
bool RegisterAfterEffectModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
