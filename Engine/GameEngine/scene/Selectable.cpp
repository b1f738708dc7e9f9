// The Selectable module: the global list and its order, the key callbacks, the pool, the
// description and the module file's defaults.
#include "scene/Selectable.h"

#include "core/BlockPool.h"
#include "core/Color.h"
#include "core/Geometry.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Trigger.h"

namespace {

const Symbol kExtentsMin("Extents Min");
const Symbol kExtentsMax("Extents Max");
const Symbol kSelectionColor("Selection Color");
const Symbol kGameSelectable("Game Selectable");
const Symbol kForceDraw("Selectable force draw");

constexpr float kMinExtent = 0.001f;

SelectableWalk* gWalks = nullptr; // innermost open walk first

// A game-selectable entry whose agent's name starts with "blocker" (case counts).
bool IsBlocker(const Selectable* s) {
    return s->mbGameSelectable && s->mpAgent && s->mpAgent->mName.compare(0, 7, "blocker") == 0;
}

} // namespace

Selectable::SelectableList& Selectable::List() {
    static SelectableList list;
    return list;
}

const Selectable::SelectableList& Selectable::GetList() { return List(); }

BlockPool& Selectable::GetPool() {
    static BlockPool pool(false, "Selectable", sizeof(Selectable), 1024, 128, -3);
    return pool;
}

void* Selectable::operator new(size_t) noexcept { return GetPool().Alloc(sizeof(Selectable), "Selectable"); }

void Selectable::operator delete(void* block) noexcept { GetPool().Free(block); }

Selectable::Selectable() { InsertByRule(); }

Selectable::Selectable(const Selectable& other)
    : ListNode<Selectable, 0>(other),
      mBoundingBox(other.mBoundingBox),
      mpAgent(other.mpAgent),
      mSelectionOrder(other.mSelectionOrder),
      mbGameSelectable(other.mbGameSelectable),
      mProjectionFrame(other.mProjectionFrame),
      mProjectedHullCount(other.mProjectedHullCount),
      mbInView(other.mbInView) {
    for (int i = 0; i < kHullCapacity; ++i) mProjectedHull[i] = other.mProjectedHull[i];
}

Selectable::~Selectable() {
    // A copy is not listed and registered nothing of its own.
    const bool listed = List().IsLinked(this);
    if (listed) {
        if (PropertySet* props = ModuleAgentProperties(mpAgent.get())) props->RemoveAllCallbacks(this);
        // No trigger may keep a freed entry: a later Selectable at this address would
        // otherwise count as already inside.
        Trigger::RemoveSelectableEverywhere(this);
        Unlink();
    }
    mpAgent = nullptr;
}

void Selectable::InsertByRule() {
    SelectableList& list = List();
    Selectable* at = list.GetHead();
    while (at && IsBlocker(at)) at = SelectableList::Next(at);
    list.InsertBefore(at, this);
}

void Selectable::Unlink() {
    for (SelectableWalk* w = gWalks; w; w = w->mpOuter)
        if (w->mpNext == this) w->mpNext = SelectableList::Next(this);
    List().Remove(this);
}

Selectable* Selectable::Get(Agent* agent) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<Selectable>(Symbol(), false);
}

void Selectable::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    auto* selectable = new Selectable;
    if (!selectable) return;
    selectable->SetAgent(agent);
    agent->mpNode->AddObjData<Selectable>(selectable, Symbol());
}

void Selectable::SetAgent(Agent* agent) {
    mpAgent = agent;
    if (PropertySet* props = ModuleAgentProperties(agent)) {
        props->AddKeyCallback(kExtentsMin, MakeMethodCallback(this, &Selectable::SetExtentsMin));
        props->AddKeyCallback(kExtentsMax, MakeMethodCallback(this, &Selectable::SetExtentsMax));
        props->AddKeyCallback(kGameSelectable, MakeMethodCallback(this, &Selectable::SetGameSelectable));
        props->CallAllKeyCallbacksForTarget(this);
    }
    Vector3& mn = mBoundingBox.mMin;
    Vector3& mx = mBoundingBox.mMax;
    if (mx.x < mn.x + kMinExtent) mx.x = mn.x + kMinExtent;
    if (mx.y < mn.y + kMinExtent) mx.y = mn.y + kMinExtent;
    if (mx.z < mn.z + kMinExtent) mx.z = mn.z + kMinExtent;
}

void Selectable::SetGameSelectable(bool value) {
    if (value == mbGameSelectable) return;
    mbGameSelectable = value;
    // Only a listed entry moves; a copy stays out of the list.
    if (!List().IsLinked(this)) return;
    Unlink();
    if (value) InsertByRule();
    else List().PushBack(this);
}

void Selectable::BuildMetaClass(MetaClassDescription& d) {
    d.mLifecycle.mpNew = [] () -> void* { return new Selectable; };
    d.mLifecycle.mpDelete = [](void* obj) { delete static_cast<Selectable*>(obj); };
    GE_META_MEMBER(d, Selectable, mbGameSelectable, 0);
    GE_META_MEMBER(d, Selectable, mSelectionOrder, 0);
    GE_META_MEMBER(d, Selectable, mBoundingBox, 0);
}

// ---- walks

SelectableWalk::SelectableWalk() : mpNext(Selectable::GetList().GetHead()), mpOuter(gWalks) { gWalks = this; }

SelectableWalk::~SelectableWalk() {
    // Walks end in reverse order of opening.
    gWalks = mpOuter;
}

Selectable* SelectableWalk::Next() {
    Selectable* s = mpNext;
    if (s) mpNext = Selectable::SelectableList::Next(s);
    return s;
}

// ---- geometry helpers shared by hit testing and occlusion

bool SegmentBoxEntry(const Vector3& p0, const Vector3& p1, const BoundingBox& box, float& t) {
    return SegmentBoxFirstCrossing(box.mMin, box.mMax, p0, p1, t);
}

// ---- module file

bool RegisterSelectableModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(kExtentsMin, Vector3(-0.5f, -0.5f, -0.5f), true);
    set.SetKeyValue(kExtentsMax, Vector3(0.5f, 0.5f, 0.5f), true);
    set.SetKeyValue(kSelectionColor, Color(1.0f, 1.0f, 0.0f, 1.0f), true);
    set.SetKeyValue(kGameSelectable, true, true);
    set.SetKeyValue(kForceDraw, false, true);
    return MergeDefaultsIntoPropertyResource(location, "module_selectable.prop", set);
}
