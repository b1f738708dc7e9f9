#pragma once
// The running state of one node (a node instance) or of one child entry of a node (a child
// instance) inside a dialog graph run. Both are copies of the context that made them, so the
// run set, the queue and the visitors are reached from them directly. Node instances are
// stepped through Update; child instances are only evaluated. Both are held through Ptr:
// their steps hand Ptrs to themselves to visitors and visibility tests.
#include <cstdint>

#include "anim/PlaybackController.h"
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
class PlaybackController;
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

// The base of the kinds that play a chore: the chore comes from the kind. It holds the
// controller the chore plays on (one reference), passes the dialog's pause, resume and stop
// to it, and keeps the chore's cross-fade point: the time, from the "Chore Crossfade" key
// track of an agent whose name ends with ".scene", at which the dialog goes on while the
// chore fades out under the next node.
class DlgNodeInstanceChorePlayer : public DlgNodeInstance {
public:
    static constexpr const char* kCrossfadeTrack = "Chore Crossfade";
    static constexpr const char* kSceneSuffix = ".scene";

    DlgNodeInstanceChorePlayer(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node);
    // Lets the controller go without stopping it: a fading chore finishes on its own.
    ~DlgNodeInstanceChorePlayer() override;
    // The chore the node plays; empty when the node is gone or of another kind.
    virtual Handle<Chore> GetChore() = 0;
    void Pause() override;
    // Plays the controller again only when it is paused.
    void Resume() override;
    // Stops and kills a controller that has not completed, then lets it go.
    void OnStop() override;

    // The last key time of the last ".scene" agent's cross-fade track; -1 when none.
    void ReadCrossfade();
    // Once the controller's time reaches an armed point: finished, the controller one
    // priority higher and fading out over the chore's remaining time (never stopped).
    void CheckCrossfade();

    PlaybackController* GetController() const { return mpController.get(); }
    float GetCrossfadeTime() const { return mCrossfadeTime; }

protected:
    // A new controller from the pool, held (the one held before let go); null when the
    // pool has none.
    PlaybackController* TakeController();
    // The chore's instance on the held controller, made while the dialog manager names
    // this dialog as the one whose chore is being made (its subtitles carry the id).
    void CreateChoreInstance(Chore& chore, int32_t priority, const Map<String, String>* remap);
    // Running after a first step that started the controller; finished otherwise.
    int32_t PlayingStep();

    Ptr<PlaybackController> mpController;
    float mCrossfadeTime = -1.0f;
};

// In play: the node's chore once (or looping) at the node's priority, running until the
// controller completes or the cross-fade point is reached.
class DlgNodeInstanceChore : public DlgNodeInstanceChorePlayer {
public:
    using DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override;
    int32_t Update() override;
    Handle<Chore> GetChore() override;
};

// In play: the exchange's chore with the exchange agent remap, or, when it does not load,
// an empty chore made on the spot for an exchange with lines ("Exchange-generated chore").
class DlgNodeInstanceExchange : public DlgNodeInstanceChorePlayer {
public:
    static constexpr const char* kGeneratedChoreName = "Exchange-generated chore";
    static constexpr int32_t kGeneratedPriority = 9900;

    using DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override;
    int32_t Update() override;
    // Also marks the controller's time as set from outside and lets a generated chore go.
    void OnStop() override;
    Handle<Chore> GetChore() override;
    // An empty chore in an anonymous record that the chore itself keeps alive; empty when
    // the node is gone or has no line entry.
    Handle<Chore> BuildGeneratedChore();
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
// Choices, CancelChoices and Conditional: dialog/DlgNodeInstanceChoices.h.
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
#undef GE_DLG_NODE_INSTANCE_KIND
#undef GE_DLG_NODE_INSTANCE_KIND_OF
