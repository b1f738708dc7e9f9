// The node kinds whose running instance does one small thing: notes, start, text and
// marker (a counted visit), exit (ends the dialog through its queue), idle, logic, script
// and wait.
#include "chore/IdleManager.h"
#include "dialog/DlgInstance.h"
#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgNodeKinds.h"
#include "script/ScriptLoader.h"

int32_t DlgNodeInstance::BeginShortStep() {
    RunVisitorsOnce();
    if (mState == eNotStarted && !GetNode()) {
        mState = eFinished;
        return eFinished;
    }
    return 0;
}

namespace {

// Counts the node's visit on the first step (the node is alive then).
void DlgCountFirstVisit(DlgNodeInstance& instance) {
    if (instance.mState != DlgNodeInstance::eNotStarted) return;
    if (DlgNode* node = instance.GetNode()) instance.CountNodeVisit(node->mDlgObjID);
}

} // namespace

#define GE_DLG_SIMPLE_CONSTRUCTOR(Kind)                                                                   \
    DlgNodeInstance##Kind::DlgNodeInstance##Kind(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, \
                                                 DlgNode* node)                                          \
        : DlgNodeInstance(context, dlg, node) {}
GE_DLG_SIMPLE_CONSTRUCTOR(Notes)
GE_DLG_SIMPLE_CONSTRUCTOR(Start)
GE_DLG_SIMPLE_CONSTRUCTOR(Text)
GE_DLG_SIMPLE_CONSTRUCTOR(Marker)
GE_DLG_SIMPLE_CONSTRUCTOR(Exit)
GE_DLG_SIMPLE_CONSTRUCTOR(Idle)
GE_DLG_SIMPLE_CONSTRUCTOR(Logic)
GE_DLG_SIMPLE_CONSTRUCTOR(Script)
#undef GE_DLG_SIMPLE_CONSTRUCTOR

// ---- notes, start, text, marker

#define GE_DLG_COUNTED_STEP(Kind)                                                                        \
    int32_t DlgNodeInstance##Kind::Update() {                                                            \
        if (int32_t early = BeginShortStep()) return early;                                              \
        if (GetRunMode() != eRunSilent) DlgCountFirstVisit(*this);                                      \
        mState = eFinished;                                                                             \
        return mState;                                                                                  \
    }
GE_DLG_COUNTED_STEP(Notes)
GE_DLG_COUNTED_STEP(Start)
GE_DLG_COUNTED_STEP(Text)
GE_DLG_COUNTED_STEP(Marker)
#undef GE_DLG_COUNTED_STEP

// ---- exit

int32_t DlgNodeInstanceExit::Update() {
    if (int32_t early = BeginShortStep()) return early;
    switch (GetRunMode()) {
    case eRunSilent:
        mState = eRunning;
        return mState;
    case eRunCounting:
        DlgCountFirstVisit(*this);
        mState = eFinished;
        return mState;
    default:
        if (mState == eNotStarted) {
            DlgCountFirstVisit(*this);
            if (CommandQueue* queue = GetCommandQueue()) queue->Post(Command::eStop, DlgInstance::kStopPriority);
            mState = eRunning;
        }
        return mState;
    }
}

// ---- idle

int32_t DlgNodeInstanceIdle::Update() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    if (mState == eNotStarted) {
        DlgCountFirstVisit(*this);
        if (auto* node = dynamic_cast<DlgNodeIdle*>(GetNode())) {
            if (IdleGroup* group = IdleManager::Get().GetIdleGroup(GetIdleGroupName(), true)) {
                if (IdleInstance* idle = group->GetIdleInstance(node->mIdleSlot)) {
                    const int32_t style =
                        node->mOverrideOptionStyle == DlgNodeIdle::eOverride ? node->mTransitionStyleOverride : 1;
                    const float time =
                        node->mOverrideOptionTime == DlgNodeIdle::eOverride ? node->mTransitionTimeOverride : -1.0f;
                    idle->Play(node->mhIdle, style, time);
                }
            }
        }
    }
    mState = eFinished;
    return mState;
}

// ---- logic

int32_t DlgNodeInstanceLogic::Update() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    const bool first = mState == eNotStarted;
    DlgCountFirstVisit(*this);
    mState = eFinished;
    if (first) {
        if (auto* node = dynamic_cast<DlgNodeLogic*>(GetNode())) {
            if (node->mRule.EvaluateConditions()) node->mRule.PerformActions();
            else node->mRule.PerformElse();
        }
    }
    return mState;
}

// ---- script

DlgNodeInstanceScript::~DlgNodeInstanceScript() { mpScriptThread = nullptr; }

namespace {

bool DlgScriptThreadEnded(const Ptr<ScriptObject>& thread) {
    const ThreadData* data = thread ? thread->GetThreadData() : nullptr;
    return !data || (data->mState & ThreadData::kDead);
}

} // namespace

int32_t DlgNodeInstanceScript::Update() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    if (mState == eNotStarted) {
        DlgCountFirstVisit(*this);
        auto* node = dynamic_cast<DlgNodeScript*>(GetNode());
        bool blocking = false;
        if (node) {
            blocking = node->mbBlocking;
            if (!mpScriptThread && !node->mScriptText.empty()) {
                if (node->mbExecuteOnInstanceRetire) AddPostExitScriptCall(node->mScriptText);
                else mpScriptThread = ScriptStartStringThread(node->mScriptText);
            }
        }
        mState = blocking ? eRunning : eFinished;
    }
    if (mState == eRunning && DlgScriptThreadEnded(mpScriptThread)) {
        mpScriptThread = nullptr;
        mState = eFinished;
    }
    return mState;
}

// ---- wait

DlgNodeInstanceWait::DlgNodeInstanceWait(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgNodeInstance(context, dlg, node) {
    Build(dynamic_cast<DlgNodeWait*>(node));
}

int32_t DlgNodeInstanceWait::Update() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    if (mState == eNotStarted) {
        DlgCountFirstVisit(*this);
        mState = eRunning;
    }
    if (mState == eRunning && Evaluate(Ptr<DlgContext>(this))) mState = eFinished;
    return mState;
}
