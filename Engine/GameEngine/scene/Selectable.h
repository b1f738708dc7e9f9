#pragma once
// Selectable: the agent module that gives an agent a selection box (an axis-aligned box in
// the agent's local frame), what the player points at. An agent whose property chain holds
// "module_selectable.prop" gets one at set-up, attached to its root node under the empty
// Symbol; the box follows "Extents Min", "Extents Max" and "Game Selectable".
//
// Every live Selectable sits in one global list in selection order: the game-selectable
// entries first (the leading run of "blocker" agents in insertion order, then the others,
// newest first), then the non-game-selectable ones in the order they became so. Picking,
// outlines, occlusion, triggers and the rollover pass walk it. A copy (the description's
// CopyConstruct) is in no list.
//
// Walks that call scripts (triggers) survive entries dying or moving under them: an
// entry leaving the list moves every open walk that stood on it to its successor
// (SelectableWalk). Description "Selectable": mbGameSelectable, mSelectionOrder,
// mBoundingBox; "Selectable" pool blocks. See docs/selection.md. Main thread only.
#include <cstddef>
#include <cstdint>
#include <set>

#include "core/BoundingBox.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class BlockPool;
class ResourceConcreteLocation;
class Scene;

// One hit of CollectAtLogicalScreenPos: the agent and where the segment entered its box.
struct SelectionHit {
    Ptr<Agent> mpAgent;
    float mT = 0.0f;
    // Ordered by the hit parameter only: a second hit at the same parameter is not kept.
    friend bool operator<(const SelectionHit& a, const SelectionHit& b) { return a.mT < b.mT; }
};
using SelectionHitSet = std::set<SelectionHit>;

class Selectable : public ListNode<Selectable, 0> {
public:
    using SelectableList = LinkedList<Selectable, 0>;
    static constexpr int kHullCapacity = 12;

    // Zeroed box and outline, game-selectable, no agent; inserted by the insertion rule.
    Selectable();
    // Every field but the links; the copy is not listed.
    Selectable(const Selectable& other);
    Selectable& operator=(const Selectable&) = delete;
    // Drops its key callbacks, leaves every trigger's inside list and the global list.
    ~Selectable();

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    static BlockPool& GetPool();

    static const SelectableList& GetList();
    // The Selectable of the agent's root node, or null.
    static Selectable* Get(Agent* agent);
    // The attach step: a new Selectable for an agent using moduleFile.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);

    // Binds the three keys, applies their values, then widens each axis of the box to at
    // least 0.001 (once: later key changes are stored as given).
    void SetAgent(Agent* agent);
    void SetExtentsMin(const Vector3& value) { mBoundingBox.mMin = value; }
    void SetExtentsMax(const Vector3& value) { mBoundingBox.mMax = value; }
    // A change unlinks the entry: true re-inserts it after the leading blockers, false
    // appends it at the tail.
    void SetGameSelectable(bool value);

    // ---- hit testing (SelectableHitTest.cpp)
    //
    // Screen positions are window-client pixels (moved into the render area here);
    // logical positions are fractions of the render area. Each entry is tested through its
    // own scene's active camera. The Find operations rank by scene render priority, then
    // by the parameter where the camera's segment enters the box; ties keep the earlier
    // entry. With gameSelectableOnly the walk stops at the first non-game-selectable
    // entry. Hidden agents, hidden scenes, scenes without input, a scene other than the
    // one given and the camera's own agent are left out.
    static Selectable* FindAtScreenPos(int32_t x, int32_t y, bool gameSelectableOnly, Scene* scene);
    static Selectable* FindGameSelectableAtScreenPos(int32_t x, int32_t y) {
        return FindAtScreenPos(x, y, true, nullptr);
    }
    static Selectable* FindAtLogicalScreenPos(float x, float y, bool gameSelectableOnly, Scene* scene);
    // Clears out, then every hit of the walk, ordered by parameter.
    static void CollectAtLogicalScreenPos(SelectionHitSet& out, float x, float y, bool gameSelectableOnly,
                                          Scene* scene);
    // This entry alone, with none of the walk's filters; false without an active camera.
    bool IsAtScreenPos(int32_t x, int32_t y);
    bool IsAtLogicalScreenPos(float x, float y);
    // The first entry of the agent tested as above; false when it has none.
    static bool IsAgentHitAtScreenPos(Agent* agent, int32_t x, int32_t y);
    static bool IsAgentHitAtLogicalScreenPos(Agent* agent, float x, float y);

    // ---- outline and occlusion (SelectableOutline.cpp)

    // At most once per engine frame: the convex hull of the projected corners of the
    // world-axis box spanned by the placed min and max corners (closed: the first point
    // repeats). Out of view, or without an active camera, the outline is empty and the
    // next call tries again. A box whose corners or screen points are not finite has no
    // outline either.
    void UpdateProjection();
    // Copies the outline into out (kHullCapacity points) and answers the count.
    int GetProjectedHull(Vector3* out);
    bool HasProjection();
    // Whether a nearer game-selectable box covers the agent's outline (the agent must have
    // a Selectable). Hidden agents and agents of hidden scenes are occluded; without an
    // active camera nothing occludes.
    static bool IsSelectionOccluded(Agent* agent);

    BoundingBox mBoundingBox;
    Ptr<Agent> mpAgent; // not counted: the agent owns its node and so this object
    int32_t mSelectionOrder = 0;
    bool mbGameSelectable = true;
    int32_t mProjectionFrame = 0;
    Vector3 mProjectedHull[kHullCapacity];
    int32_t mProjectedHullCount = 0;
    bool mbInView = false;

    GE_META_CLASS("Selectable", 0);

private:
    static SelectableList& List();
    void InsertByRule();
    // Unlinks the entry, moving open walks that stand on it to its successor first.
    void Unlink();
};

// An open walk over the selectable list. While it lives, an entry that leaves the list
// (dies or moves) hands the walk its successor, so Next never answers a freed or moved
// entry. Walks nest (a callback may walk again).
class SelectableWalk {
public:
    SelectableWalk();
    ~SelectableWalk();
    SelectableWalk(const SelectableWalk&) = delete;
    SelectableWalk& operator=(const SelectableWalk&) = delete;
    // The next entry from the head, or null at the end.
    Selectable* Next();

private:
    friend class Selectable;
    Selectable* mpNext;
    SelectableWalk* mpOuter;
};

// "module_selectable.prop": the five keys and their defaults.
bool RegisterSelectableModuleDefaults(const Ptr<ResourceConcreteLocation>& location);

// Segment P0 -> P1 against box in the box's frame: 0 when P0 is inside (faces count as
// inside), else 1 when P1 is, else the parameter of the first crossed face; false on a miss.
bool SegmentBoxEntry(const Vector3& p0, const Vector3& p1, const BoundingBox& box, float& t);
// a.x < b.x, or equal x and a.y < b.y.
bool ComparePointsXY(const Vector3& a, const Vector3& b);
// Andrew's monotone chain over points sorted by ComparePointsXY; writes the closed hull
// (first point repeated) into out (n + 1 points at most) and answers its count; 0 (no hull)
// when a point is not finite, or when unsorted input would need more room.
int ConvexHull2D(const Vector3* points, int n, Vector3* out);
// Crossing-number test on x and y.
bool PointInPolygon2D(int n, const Vector3* polygon, const Vector3& point);
