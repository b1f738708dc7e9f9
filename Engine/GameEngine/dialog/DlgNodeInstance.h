#pragma once
// The running state of one node (a node instance) or of one child entry of a node (a child
// instance) inside a dialog graph run. Both are copies of the context that made them, so the
// run set, the queue and the visitors are reached from them directly. Node instances are
// stepped through Update; child instances are only evaluated. Both are held through Ptr:
// their steps hand Ptrs to themselves to visitors and visibility tests.
#include <cstdint>

#include "anim/ResourceStandIns.h"
#include "core/Ptr.h"
#include "core/WeakPointerID.h"
#include "core/WeakPtr.h"
#include "dialog/DlgContext.h"
#include "dialog/DlgConditionInstance.h"
#include "dialog/DlgContextVisitor.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgVisibilityInstance.h"
#include "script/ScriptObject.h"

class DlgChildInstance;
class DlgInstance;
// Dialog instances are counted through their context part (defined with them).
void PtrModifyRefCount(DlgInstance* instance, int delta);

class DlgNodeInstance : public DlgContext, public WeakPointerID, public DlgVisibilityConditionsOwnerInstance {
public:
    enum State : int32_t { eNotStarted = 1, eRunning = 2, eFinished = 3, eStopped = 4 };

    // A copy of context, on dlg when it is not empty, running node.
    DlgNodeInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstance() override;

    // Registers the node's "vis died off" key (nothing when the node is gone).
    virtual void SetVisDiedOff();
    // One step; the new state.
    virtual int32_t Update() = 0;
    virtual void EmptyHook() {}
    virtual Ptr<DlgNodeInstance> GetActiveNodeInstance() { return Ptr<DlgNodeInstance>(this); }
    virtual Ptr<DlgChildInstance> FindChildInstance(const DlgObjID& /*id*/);
    // Runs OnStop; the state is left to the kind.
    virtual void Stop() { OnStop(); }
    virtual void Pause() {}
    virtual void Resume() {}
    // The dialog instance a composite kind runs below this node; null for the others.
    virtual Ptr<DlgInstance> GetSubInstance() { return nullptr; }
    virtual bool HasActiveChild(DlgObjID& /*child*/) { return false; }
    virtual void OnStop() {}
    // Kinds that keep a position between dialogs read and write it in the state set.
    virtual void LoadState() {}
    virtual void SaveState() {}
    virtual bool HasSavedState() { return false; }
    virtual void RegisterStateKeys() {}

    // False when the node is gone; else the node's downstream test, first through the
    // active child when there is one (a true answer stands), then without a child.
    bool IsDownstreamVisible() override;

    // OnStop and state 4 once a stop was requested (a stopped instance stays as it is).
    void StopIfRequested();
    void RequestStop() { mbStopRequested = true; }
    DlgNode* GetNode() const { return mpNode.Get(); }
    int32_t GetState() const { return mState; }
    // The node-begin and node-end script callbacks, in play mode with the node alive.
    void CallBeginCallbacks();
    void CallEndCallbacks();

    WeakPtr<DlgNode> mpNode;
    int32_t mState = eNotStarted;
    bool mbStopRequested = false;

protected:
    // The start of every kind's step: the visitors see the instance once when its node is
    // visible or gone, then a requested stop is honoured. Answers the state to return at
    // once (stopped, or finished for a node gone before its first step, uncounted), or 0
    // when the kind's own step follows.
    int32_t BeginStep();
    // The evaluation modes: silent finishes at once; counting counts one visit on the
    // first step and finishes. False in play mode, where the kind's own step runs.
    bool FinishEvaluationStep();
    // The step of a kind whose own behaviour is not run: the common start, the evaluation
    // modes, and in play one counted visit, then finished.
    int32_t PassThroughStep();
    // The short start of the kinds that ignore visibility and stop requests: the visitors
    // only. Answers 3 for a node gone before its first step (uncounted), else 0.
    int32_t BeginShortStep();

public:
    // A new instance of Kind for node with its died-off key registered.
    template <class Kind>
    static Ptr<DlgNodeInstance> Make(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node) {
        Ptr<DlgNodeInstance> instance(new Kind(context, dlg, node));
        instance->SetVisDiedOff();
        return instance;
    }
};

class DlgChildInstance : public DlgContext, public DlgVisibilityConditionsOwnerInstance {
public:
    // A copy of context, on dlg when it is not empty, for the child childID of parent.
    DlgChildInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* parent,
                     const DlgObjID& childID);

    void Accept(const Ptr<DlgContextVisitor>& visitor) override;
    // The child among the parent's sets; null when the parent or the child is gone.
    DlgChild* GetChild() const;
    // Registers the child's "vis died off" key (nothing when the child is gone).
    void SetVisDiedOff();
    // The child's own downstream test; false when the child is gone.
    bool IsDownstreamVisible() override;

    WeakPtr<DlgNode> mpParentNode;
    DlgObjID mChildID;
};

// The base of the kinds that play a chore: the chore comes from the kind.
class DlgNodeInstanceChorePlayer : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    // The chore the node plays; empty when the node is gone or of another kind.
    virtual Handle<Chore> GetChore() = 0;
};

// The node instance kinds; each hands itself to the visitor's visit of its kind. A kind
// whose own behaviour is not run passes through: a counted visit, then finished.
#define GE_DLG_NODE_INSTANCE_KIND_OF(Kind, Base, Extra)                                                 \
    class DlgNodeInstance##Kind : public Base {                                                         \
    public:                                                                                             \
        using Base::Base;                                                                               \
        void Accept(const Ptr<DlgContextVisitor>& visitor) override {                                   \
            if (visitor) visitor->Visit##Kind(Ptr<DlgNodeInstance##Kind>(this));                        \
        }                                                                                               \
        int32_t Update() override { return PassThroughStep(); }                                         \
        Extra                                                                                           \
    };
#define GE_DLG_NODE_INSTANCE_KIND(Kind) GE_DLG_NODE_INSTANCE_KIND_OF(Kind, DlgNodeInstance, )
#define GE_DLG_CHORE_PLAYER_KIND(Kind) GE_DLG_NODE_INSTANCE_KIND_OF(Kind, DlgNodeInstanceChorePlayer, \
                                                                    Handle<Chore> GetChore() override;)
GE_DLG_NODE_INSTANCE_KIND(CancelChoices)
GE_DLG_NODE_INSTANCE_KIND(Choices)
GE_DLG_NODE_INSTANCE_KIND(Conditional)
GE_DLG_CHORE_PLAYER_KIND(Chore)
GE_DLG_CHORE_PLAYER_KIND(Exchange)
// Jump, Sequence, Parallel: dialog/DlgNodeInstanceJump.h, DlgNodeInstanceSequence.h,
// DlgNodeInstanceParallel.h.

// The simple kinds: each does one small thing of its own.
#define GE_DLG_SIMPLE_KIND(Kind, Base, Extra)                                                           \
    class DlgNodeInstance##Kind : public Base {                                                         \
    public:                                                                                             \
        DlgNodeInstance##Kind(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node);  \
        void Accept(const Ptr<DlgContextVisitor>& visitor) override {                                   \
            if (visitor) visitor->Visit##Kind(Ptr<DlgNodeInstance##Kind>(this));                        \
        }                                                                                               \
        int32_t Update() override;                                                                      \
        Extra                                                                                           \
    };
// Notes, Start, Text, Marker: a counted visit, then finished; stop requests are ignored.
GE_DLG_SIMPLE_KIND(Notes, DlgNodeInstance, )
GE_DLG_SIMPLE_KIND(Start, DlgNodeInstance, )
GE_DLG_SIMPLE_KIND(Text, DlgNodeInstance, )
GE_DLG_SIMPLE_KIND(Marker, DlgNodeInstance, )
// In play: a counted visit and one stop posted, then running until the dialog acts on it;
// running on every step of a silent evaluation.
GE_DLG_SIMPLE_KIND(Exit, DlgNodeInstance, )
// In play: the node's idle handed to the dialog's idle group, then finished.
GE_DLG_SIMPLE_KIND(Idle, DlgNodeInstance, )
// In play: the rule's actions, or its else actions when its conditions fail.
GE_DLG_SIMPLE_KIND(Logic, DlgNodeInstance, )
// In play: the script text runs as a thread (or after the dialog's end when the node says
// so); a blocking node waits for its thread.
GE_DLG_SIMPLE_KIND(Script, DlgNodeInstance, ~DlgNodeInstanceScript() override;
                   Ptr<ScriptObject> mpScriptThread;)
#undef GE_DLG_SIMPLE_KIND

// In play: running until its conditions hold; their clocks start when it is made.
class DlgNodeInstanceWait : public DlgNodeInstance, public DlgConditionSetInstance {
public:
    DlgNodeInstanceWait(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node);
    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        if (visitor) visitor->VisitWait(Ptr<DlgNodeInstanceWait>(this));
    }
    int32_t Update() override;
    void Pause() override { DlgConditionSetInstance::Pause(); }
    void Resume() override { DlgConditionSetInstance::Resume(); }
};
#undef GE_DLG_CHORE_PLAYER_KIND
#undef GE_DLG_NODE_INSTANCE_KIND
#undef GE_DLG_NODE_INSTANCE_KIND_OF
