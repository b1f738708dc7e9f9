#pragma once
// Trigger: the agent module that turns the agent's selection box into a trigger volume.
// An agent whose chain holds "module_trigger.prop" gets one (and, through that file's
// parent "module_selectable.prop", the Selectable whose box is the volume). Once per frame
// every enabled trigger tests the selectables of its own scene (or only its target agent)
// against its box, both placed by their agents' world transforms; a selectable that
// starts or stops overlapping calls a script function: the one the trigger's keys name,
// else "<other>Entered<trigger>" / "<other>Exited<trigger>" when defined.
//
// Script callbacks run inside the walks: a callback may delete agents, scenes, triggers
// and selectables, create them or reset modules; the walks then continue from the
// successors of what went and never touch a freed entry. Triggers come from the engine
// heap and sit in one global list in creation order. Description "Trigger":
// mEnteredCallback, mExitedCallback, mTargetName, mbEnabled. See docs/selection.md.
// Main thread only.
#include <list>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class ResourceConcreteLocation;
class Selectable;
class TriggerWalk;

class Trigger : public ListNode<Trigger, 0> {
public:
    using TriggerList = LinkedList<Trigger, 0>;

    // No agent, empty strings, enabled, at the end of the global list.
    Trigger();
    // The agent, the inside list, the strings and the switch; the copy is not listed.
    Trigger(const Trigger& other);
    Trigger& operator=(const Trigger&) = delete;
    ~Trigger();

    static const TriggerList& GetList();
    // The Trigger of the agent's root node, or null.
    static Trigger* Get(Agent* agent);
    // The attach step: a new Trigger for an agent using moduleFile.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);

    // Binds the four keys and applies their values.
    void SetAgent(Agent* agent);
    void SetEnteredCallback(const String& name) { mEnteredCallback = name; }
    void SetExitedCallback(const String& name) { mExitedCallback = name; }
    void SetTargetName(const String& name) { mTargetName = name; }
    void SetEnabled(const bool& enabled) { mbEnabled = enabled; }

    // The frame step: every enabled trigger in list order.
    static void UpdateAll();
    // One trigger's step.
    void Update();
    // One pair: enters, leaves (also when other's agent is hidden) or nothing. Answers
    // whether a callback may have run.
    bool TestSelectable(Selectable* own, Selectable* other);
    // Calls the callback of entering or leaving for other (see above).
    void FireCallback(Selectable* other, bool entered);

    // The agent is leaving its scene: its Selectable leaves the inside lists of every other
    // agent's trigger, silently.
    static void ForgetAgent(Agent* agent);
    // Every inside list emptied, silently (every scene is going).
    static void ClearAllInside();
    // The selectable leaves this trigger's inside list, silently.
    void RemoveSelectable(Selectable* selectable);
    // The selectable leaves every trigger's inside list, silently (it is dying).
    static void RemoveSelectableEverywhere(Selectable* selectable);

    bool IsInside(const Selectable* selectable) const;

    Ptr<Agent> mpAgent; // not counted
    std::list<Ptr<Selectable>> mInside;
    String mEnteredCallback;
    String mExitedCallback;
    String mTargetName;
    bool mbEnabled = true;

    GE_META_CLASS("Trigger", 0);

private:
    friend class TriggerWalk;
    static TriggerList& List();
};

// "module_trigger.prop": parent "module_selectable.prop" and the eight keys.
bool RegisterTriggerModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
