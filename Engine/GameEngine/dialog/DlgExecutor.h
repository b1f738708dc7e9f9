#pragma once
// Owns running dialog instances: starts them at a node or below a child, advances each once
// per frame, acts on their queued commands as its flags allow, stops, pauses and removes
// them. The instances are kept ordered by their id, so dialogs update in the order they were
// started and one started during the pass (a higher id) is updated in the same frame.
//
// Main thread only.
#include <cstdint>
#include <set>
#include <vector>

#include "core/Ptr.h"
#include "dialog/DlgInstance.h"
#include "dialog/DlgNodeCriteria.h"

class DlgExecutor {
public:
    // Flag bits: 0x1 jumps and stops, 0x2 jumps and (alone) leaving the node, 0x4 stops.
    enum Flag : uint32_t { eFlagJumpAndStop = 0x1, eFlagJump = 0x2, eFlagStop = 0x4 };
    // Cycles with a command acted on that one instance may take in one frame.
    static constexpr int kMaxCycles = 25;
    static constexpr const char* kPausedKey = "is_paused";

    DlgExecutor() = default;
    DlgExecutor(const DlgExecutor&) = delete;
    DlgExecutor& operator=(const DlgExecutor&) = delete;
    virtual ~DlgExecutor();

    // Starts an instance at start of context's graph; its id, or -1 when the graph holds no
    // such node or CanStartNode refuses. With stepNow one update and one command step.
    int32_t Run(const Ptr<DlgContext>& context, const DlgObjID& start, bool stepNow);
    // Starts an instance at the chain below child of node; -1 when either is missing.
    int32_t RunFromChild(const Ptr<DlgContext>& context, const DlgObjID& node, const DlgObjID& child, bool stepNow);
    // Stops the instance's current node (calling its end callbacks when notify); removes it
    // at once when immediate, else at the end of the next Update.
    virtual void StopDlg(int32_t id, bool immediate, bool notify);
    virtual void OnInstanceStarted(const Ptr<DlgInstance>& /*instance*/) {}
    virtual void OnInstanceEnded(const Ptr<DlgInstance>& /*instance*/) {}
    // Whether a dialog may start at the node (or child) whose visibility part is given.
    virtual bool CanStartNode(DlgVisibilityConditionsOwnerInstance& /*part*/, DlgVisibilityConditions* /*conditions*/,
                              const Ptr<DlgContext>& /*instance*/) {
        return true;
    }

    // One frame of every instance, in id order.
    void Update();
    Ptr<DlgInstance> FindInstance(int32_t id) const;
    // OnInstanceEnded, then the instance goes.
    void RemoveInstance(int32_t id);
    void RemoveAll();
    // StopDlg(id, true, false) for every instance.
    void StopAll();
    // "is_paused" true in the run set, and the innermost current node paused.
    void Pause(int32_t id);
    void Resume(int32_t id);
    void StopAfterNodeCompletes(int32_t id);
    // ---- evaluations: runs that play nothing (run mode 2 silent, 3 counting), stepped
    // within the call and removed before it returns. An empty graph handle means the
    // context's graph; a null child means the run starts at the node itself.

    // What an evaluation found: the node (null when none) and its graph.
    struct NodeResult {
        DlgNode* mpNode = nullptr;
        Handle<Dlg> mhDlg;
    };
    // Starts an instance on context at node (or below child), steps it up to 3 times
    // (following at most two jumps) and removes it; the caller's queue and this executor's
    // flags are as they were afterwards.
    void RunEvaluation(const Ptr<DlgContext>& context, const DlgObjID& node, const DlgObjID& child);
    // The first node passing criteria that the run reaches.
    NodeResult EvaluateToNode(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria,
                              const DlgObjID& node, const DlgObjID& child, bool counting);
    NodeResult EvaluateToNode(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria,
                              const DlgObjID& node, bool counting);
    NodeResult EvaluateToNodeNamed(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                   const DlgNodeCriteria& criteria, Symbol name, bool counting);
    // Appends every node passing criteria that the run reaches, in visit order.
    void CollectNodesOfType(DCArray<DlgObjIDAndDlg>& out, const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                            const DlgNodeCriteria& criteria, const DlgObjID& node, const DlgObjID& child,
                            bool counting);
    // The first exchange node the run reaches.
    NodeResult FindFirstExchange(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, const DlgObjID& node,
                                 const DlgObjID& child, bool counting);
    // Whether a node passing criteria that the run reaches, or that the visible choices of
    // the choices nodes it reaches lead to (down to depth), has never been visited.
    bool LeadsToUnplayedNode(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria,
                             const DlgObjID& node, const DlgObjID& child, int32_t depth, bool exploreOnce);

    // The command mask the flags allow.
    int32_t GetCommandMask() const;
    int32_t GetInstanceCount() const { return int32_t(mInstances.size()); }
    std::vector<int32_t> GetInstanceIDs() const;

    uint32_t mFlags = 0;

private:
    struct ByID {
        bool operator()(const Ptr<DlgInstance>& a, const Ptr<DlgInstance>& b) const {
            if (a->GetUniqueID() != b->GetUniqueID()) return a->GetUniqueID() < b->GetUniqueID();
            return a.get() < b.get();
        }
    };
    // Starts like Run or RunFromChild and answers the instance inserted (null when none).
    Ptr<DlgInstance> StartEvaluationInstance(const Ptr<DlgContext>& context, const DlgObjID& node,
                                             const DlgObjID& child);
    bool EvaluationStep(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria,
                        const DlgObjID& node, const DlgObjID& child, int32_t depth, std::vector<DlgObjID>& visited,
                        bool exploreOnce);

    std::set<Ptr<DlgInstance>, ByID> mInstances;
    // The instance the last Run inserted: an evaluation shares its caller's id, so it is
    // found and removed by itself, never by id.
    Ptr<DlgInstance> mpLastStarted;
    bool mbCaptureStarted = false;
    std::vector<int32_t> mPendingStops;
};

// Puts the evaluation into the downstream visibility test (DlgDownstreamVisibilityConditions):
// the manager's executor, else one of the runtime's own, evaluates to the first node of the
// asked kinds.
void InstallDlgDownstreamEvaluation();
