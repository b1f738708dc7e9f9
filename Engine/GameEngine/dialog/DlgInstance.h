#pragma once
// One running walk through a dialog graph: one current node instance, stepped each update;
// when it finishes the walk goes on along the node's next link, skipping invisible nodes,
// then along the nodes a jump left pending. It acts on the head command of the run's queue
// when its executor's mask allows it, writes one event per node entered in play, and calls
// its end callbacks when it ends. Held through Ptr (its context part's count).
//
// Main thread only.
#include <cstdint>
#include <deque>

#include "core/CallbackList.h"
#include "core/HashKeySet.h"
#include "core/Ptr.h"
#include "core/WeakPtr.h"
#include "dialog/DlgContext.h"
#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgObjID.h"
#include "meta/DCArray.h"
#include "meta/ObjOwner.h"

class DlgInstance : public DlgContext, public ObjOwner {
public:
    enum Status : int32_t { eFinished = 1, eYielded = 2, eNew = 3, eStopped = 4 };
    // Command mask bits an executor hands to ProcessCommand.
    enum CommandMask : int32_t { eMaskJump = 0x1, eMaskStop = 0x2, eMaskLeaveNode = 0x4 };
    static constexpr int32_t kStopPriority = 1000;
    static constexpr const char* kJumpNodeKey = "jump to node id";
    static constexpr const char* kJumpDlgKey = "jump to node dlg";
    static constexpr const char* kJumpPendingKey = "pending nodes post jump";

    // A copy of context (on dlg when it is not empty) that starts at the node start of its
    // graph (none when the graph does not hold it).
    DlgInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, const DlgObjID& start);
    ~DlgInstance() override;

    // Offers the visitor this instance as a dialog.
    void Accept(const Ptr<DlgContextVisitor>& visitor) override;

    // Makes the start node's instance current (budget allowing), else goes on with a
    // pending node.
    void Start();
    // Steps the walk: 1 finished, 2 yielded, 4 stopped.
    int32_t Update();
    // Acts on the head command when mask allows its kind; acting empties the whole queue.
    bool ProcessCommand(int32_t mask);
    // Stops the current node instance and lets it go.
    void StopCurrentNode();
    // Lets the current node instance go without stopping it.
    void DropCurrentNode();
    void PauseCurrentNode();
    void ResumeCurrentNode();
    // The instance a composite node runs below this one, innermost first; else this one.
    Ptr<DlgInstance> GetInnermostInstance();
    // Asks the innermost instance to stop once its current node finishes.
    void SetStopAfterCurrentNode(bool stop);
    // Posts a stop (kind 3) of priority with no arguments.
    void PostStopCommand(int32_t priority);
    // Whether the queue's head is a halt (kind 4).
    bool HasHaltCommand();
    // Stops the current node, goes to target of dlg (budget allowing) and replaces the
    // pending nodes by pending (may be null).
    void JumpTo(const Handle<Dlg>& dlg, const DlgObjID& target, const DCArray<DlgObjIDAndDlg>* pending);

    int32_t GetStatus() const { return miStatus; }
    const Ptr<DlgNodeInstance>& GetCurrentNodeInstance() const { return mpCurrentNodeInstance; }
    bool GetStopAfterCurrentNode() const { return mbStopAfterCurrentNode; }
    CallbackList& GetEndCallbacks() { return mEndCallbacks; }
    const std::deque<DlgObjIDAndDlg>& GetPendingNodes() const { return mPendingNodes; }

    static constexpr const char* kEventSource = "Engine/GameEngine/dialog/DlgInstance";
    static constexpr const char* kEventKey = "Executing Dialog Node";

private:
    // One unit of the run's node budget; false when it is spent.
    bool TakeBudget();
    // The next visible node along next links, else a pending node.
    void AdvanceToNextNode();
    void ContinueWithPendingNode();
    int32_t StopPath();

    Ptr<DlgNodeInstance> mpCurrentNodeInstance;
    WeakPtr<DlgNode> mpStartNode;
    std::deque<DlgObjIDAndDlg> mPendingNodes;
    bool mbStopAfterCurrentNode = false;
    int32_t miStatus = eNew;
    CallbackList mEndCallbacks;
    // Nodes left along next links in the current update: a chain that loops back ends
    // where it meets one again. A set, so that a long chain costs no search per node.
    HashKeySet mWalked;
};
