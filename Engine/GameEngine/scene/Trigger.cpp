// The Trigger module: the global list, the per-frame tests and their script callbacks,
// and the silent removals used when agents and scenes go.
#include "scene/Trigger.h"

#include <algorithm>

#include "core/Color.h"
#include "core/Geometry.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneOpening.h"
#include "scene/Selectable.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

// An open step over triggers. While it lives, a trigger that dies clears mpCurrent when it
// is the one being updated and hands mpNext its successor, so a callback that deletes
// triggers never leaves the step on a freed one.
class TriggerWalk {
public:
    // Walks the list from its head.
    TriggerWalk() : mpNext(Trigger::List().GetHead()), mpOuter(sOpen) { sOpen = this; }
    // Watches one trigger only.
    explicit TriggerWalk(Trigger* current) : mpCurrent(current), mpOuter(sOpen) { sOpen = this; }
    ~TriggerWalk() { sOpen = mpOuter; }
    TriggerWalk(const TriggerWalk&) = delete;
    TriggerWalk& operator=(const TriggerWalk&) = delete;

    Trigger* Next() {
        mpCurrent = mpNext;
        if (mpNext) mpNext = Trigger::TriggerList::Next(mpNext);
        return mpCurrent;
    }
    bool IsCurrentAlive() const { return mpCurrent != nullptr; }

    // The trigger is leaving the list.
    static void Forget(Trigger* trigger) {
        for (TriggerWalk* w = sOpen; w; w = w->mpOuter) {
            if (w->mpCurrent == trigger) w->mpCurrent = nullptr;
            if (w->mpNext == trigger) w->mpNext = Trigger::TriggerList::Next(trigger);
        }
    }

private:
    Trigger* mpCurrent = nullptr;
    Trigger* mpNext = nullptr;
    TriggerWalk* mpOuter;
    static inline TriggerWalk* sOpen = nullptr;
};

namespace {

const Symbol kEnteredKey("Trigger Entered Callback");
const Symbol kExitedKey("Trigger Exited Callback");
const Symbol kTargetKey("Trigger Target Name");
const Symbol kEnabledKey("Trigger Enabled");

Ptr<ScriptObject> ProxyOf(Agent* agent) { return agent ? agent->GetScriptObject() : Ptr<ScriptObject>(); }

} // namespace

Trigger::TriggerList& Trigger::List() {
    static TriggerList list;
    return list;
}

const Trigger::TriggerList& Trigger::GetList() { return List(); }

Trigger::Trigger() { List().PushBack(this); }

Trigger::Trigger(const Trigger& other)
    : ListNode<Trigger, 0>(other),
      mpAgent(other.mpAgent),
      mInside(other.mInside),
      mEnteredCallback(other.mEnteredCallback),
      mExitedCallback(other.mExitedCallback),
      mTargetName(other.mTargetName),
      mbEnabled(other.mbEnabled) {}

Trigger::~Trigger() {
    if (List().IsLinked(this)) {
        if (PropertySet* props = ModuleAgentProperties(mpAgent.get())) props->RemoveAllCallbacks(this);
        TriggerWalk::Forget(this);
        List().Remove(this);
    }
    mpAgent = nullptr;
}

Trigger* Trigger::Get(Agent* agent) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<Trigger>(Symbol(), false);
}

void Trigger::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    auto* trigger = static_cast<Trigger*>(MetaLifecycle::New<Trigger>());
    if (!trigger) return;
    trigger->SetAgent(agent);
    agent->mpNode->AddObjData<Trigger>(trigger, Symbol());
}

void Trigger::SetAgent(Agent* agent) {
    mpAgent = agent;
    PropertySet* props = ModuleAgentProperties(agent);
    if (!props) return;
    props->AddKeyCallback(kEnteredKey, MakeMethodCallback(this, &Trigger::SetEnteredCallback));
    props->AddKeyCallback(kExitedKey, MakeMethodCallback(this, &Trigger::SetExitedCallback));
    props->AddKeyCallback(kTargetKey, MakeMethodCallback(this, &Trigger::SetTargetName));
    props->AddKeyCallback(kEnabledKey, MakeMethodCallback(this, &Trigger::SetEnabled));
    props->CallAllKeyCallbacksForTarget(this);
}

// ---- the frame step

void Trigger::UpdateAll() {
    // Scripts that delete agents or remove every scene wait for the step's end.
    SceneWalkScope scope;
    TriggerWalk walk;
    while (Trigger* trigger = walk.Next())
        if (trigger->mbEnabled) trigger->Update();
}

void Trigger::Update() {
    TriggerWalk self(this);
    Selectable* own = Selectable::Get(mpAgent.get());
    if (!own) return;
    Scene* scene = mpAgent->mpScene;
    if (!mTargetName.empty()) {
        Scene::AgentInfo* info = scene ? scene->FindAgentEntry(Symbol(mTargetName)) : nullptr;
        if (Selectable* target = info ? Selectable::Get(info->mpAgent.get()) : nullptr) TestSelectable(own, target);
        return;
    }
    SelectableWalk walk;
    while (Selectable* other = walk.Next()) {
        if (other == own || !other->mpAgent || other->mpAgent->mpScene != scene) continue;
        if (!TestSelectable(own, other)) continue;
        // The callback may have deleted or rebuilt this trigger, its agent's modules or
        // its scene: look everything up again.
        if (!self.IsCurrentAlive()) return;
        own = Selectable::Get(mpAgent.get());
        if (!own) return;
        scene = mpAgent->mpScene;
    }
}

bool Trigger::IsInside(const Selectable* selectable) const {
    return std::find(mInside.begin(), mInside.end(), selectable) != mInside.end();
}

void Trigger::RemoveSelectable(Selectable* selectable) {
    mInside.remove_if([selectable](const Ptr<Selectable>& s) { return s.get() == selectable; });
}

bool Trigger::TestSelectable(Selectable* own, Selectable* other) {
    Agent* otherAgent = other->mpAgent.get();
    if (!otherAgent || !own->mpAgent) return false;
    const bool wasInside = IsInside(other);
    if (otherAgent->mbHidden) {
        if (!wasInside) return false;
        RemoveSelectable(other);
        FireCallback(other, false);
        return true;
    }
    const bool overlap = OrientedBoxesIntersect(own->mBoundingBox, own->mpAgent->GetWorldTransform(),
                                                other->mBoundingBox, otherAgent->GetWorldTransform());
    if (overlap == wasInside) return false;
    if (overlap) mInside.emplace_back(other);
    else RemoveSelectable(other);
    FireCallback(other, overlap);
    return true;
}

void Trigger::FireCallback(Selectable* other, bool entered) {
    Agent* self = mpAgent.get();
    Agent* otherAgent = other->mpAgent.get();
    if (!self || !otherAgent) return;
    // Copies: the call may delete this trigger and the other agent.
    const String name = entered ? mEnteredCallback : mExitedCallback;
    if (!name.empty()) {
        if (!ScriptFunctionExists(name)) return;
        if (!mTargetName.empty()) ScriptCallWithObjects(name, ProxyOf(self), nullptr);
        else ScriptCallWithObjects(name, ProxyOf(otherAgent), ProxyOf(self));
        return;
    }
    const String fallback = otherAgent->mName + (entered ? "Entered" : "Exited") + self->mName;
    if (ScriptFunctionExists(fallback)) ScriptCallFunction(fallback);
}

// ---- silent removals

void Trigger::ForgetAgent(Agent* agent) {
    Selectable* selectable = Selectable::Get(agent);
    if (!selectable) return;
    for (Trigger* t = List().GetHead(); t; t = TriggerList::Next(t))
        if (t->mpAgent.get() != agent) t->RemoveSelectable(selectable);
}

void Trigger::ClearAllInside() {
    for (Trigger* t = List().GetHead(); t; t = TriggerList::Next(t)) t->mInside.clear();
}

void Trigger::RemoveSelectableEverywhere(Selectable* selectable) {
    for (Trigger* t = List().GetHead(); t; t = TriggerList::Next(t)) t->RemoveSelectable(selectable);
}

// ---- description and module file

void Trigger::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Trigger, mEnteredCallback, 0);
    GE_META_MEMBER(d, Trigger, mExitedCallback, 0);
    GE_META_MEMBER(d, Trigger, mTargetName, 0);
    GE_META_MEMBER(d, Trigger, mbEnabled, 0);
}

bool RegisterTriggerModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.AddParent(Handle<PropertySet>(ResourceAddress("module_selectable.prop")), false);
    set.SetKeyValue(Symbol("Game Selectable"), false, true);
    set.SetKeyValue(Symbol("Selection Color"), Color(1.0f, 0.25f, 0.25f, 1.0f), true);
    set.SetKeyValue(Symbol("Extents Max"), Vector3(0.5f, 0.25f, 0.5f), true);
    set.SetKeyValue(Symbol("Extents Min"), Vector3(-0.5f, 0.0f, -0.5f), true);
    set.SetKeyValue(kEnteredKey, String(), true);
    set.SetKeyValue(kExitedKey, String(), true);
    set.SetKeyValue(kTargetKey, String(), true);
    set.SetKeyValue(kEnabledKey, true, true);
    return MergeDefaultsIntoPropertyResource(location, "module_trigger.prop", set);
}
