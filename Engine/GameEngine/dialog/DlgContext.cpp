#include "dialog/DlgContext.h"

#include <algorithm>

#include "core/EngineHeap.h"
#include "dialog/Dlg.h"
#include "dialog/DlgContextVisitor.h"
#include "dialog/DlgManager.h"
#include "resource/SaveLoadManager.h"

// ---- commands

void* DlgContext::Command::operator new(size_t size) { return EngineHeap::Alloc(size, alignof(std::max_align_t)); }
void DlgContext::Command::operator delete(void* block) { EngineHeap::Free(block); }

DlgContext::Command* DlgContext::CommandQueue::Post(int32_t kind, int32_t priority) {
    auto* entry = new Command;
    entry->mKind = kind;
    entry->miPriority = priority;
    Command* before = mpHead;
    while (before && before->miPriority >= priority) before = before->mpNext;
    if (before) {
        entry->mpNext = before;
        entry->mpPrev = before->mpPrev;
        if (before->mpPrev) before->mpPrev->mpNext = entry;
        else mpHead = entry;
        before->mpPrev = entry;
    } else {
        entry->mpPrev = mpTail;
        if (mpTail) mpTail->mpNext = entry;
        else mpHead = entry;
        mpTail = entry;
    }
    ++miCount;
    return entry;
}

bool DlgContext::CommandQueue::PopFront() {
    if (!mpHead) return false;
    Command* head = mpHead;
    mpHead = head->mpNext;
    if (mpHead) mpHead->mpPrev = nullptr;
    else mpTail = nullptr;
    --miCount;
    delete head;
    return true;
}

void DlgContext::CommandQueue::Clear() {
    while (PopFront()) {
    }
}

void DlgContext::CommandQueue::Assign(const CommandQueue& other) {
    if (&other == this) return;
    Clear();
    for (const Command* c = other.mpHead; c; c = c->mpNext) Post(c->mKind, c->miPriority);
}

PropertySet* DlgContext::RunProps::Get() {
    if (!mpProps) mpProps.reset(new PropertySet);
    return mpProps.get();
}

DlgContext::CommandQueue* DlgContext::CommandQueueHolder::Get() {
    if (!mpQueue) mpQueue = std::make_unique<CommandQueue>();
    return mpQueue.get();
}

// ---- the context

namespace {
// Every node a run passes reads these keys: hashed once, not per node.
Symbol VisitCountKey() {
    static const Symbol key(DlgContext::kVisitCountKey);
    return key;
}
Symbol NodeBudgetKey() {
    static const Symbol key(DlgContext::kNodeBudgetKey);
    return key;
}
} // namespace

UID::Generator& DlgContext::GetDefaultGenerator() {
    static UID::Generator generator;
    return generator;
}

DlgContext::DlgContext(const Handle<Dlg>& dlg, int32_t runMode, UID::Generator* generator,
                       const Handle<PropertySet>& stateProps)
    : mhStateProps(stateProps), mpRunProps(std::make_shared<RunProps>()),
      mpCommands(std::make_shared<CommandQueueHolder>()), miRunMode(runMode) {
    if (!generator) generator = DlgManager::GetInstance();
    miUniqueID = (generator ? *generator : GetDefaultGenerator()).GetNextUniqueID(true);
    if (mhStateProps.IsEmpty()) mhStateProps = SaveLoadManager::CreateRuntimePropertySet(Symbol(kStatePropsName));
    mhDlg = dlg;
}

DlgContext::DlgContext(const Ptr<DlgContext>& source, const Handle<Dlg>& dlg) {
    if (source) CopyFrom(*source);
    if (!dlg.IsEmpty()) SetDlg(dlg);
}

DlgContext::DlgContext(const DlgContext& other)
    : UID::Owner(other), mhStateProps(other.mhStateProps), mpRunProps(other.mpRunProps),
      mpCommands(other.mpCommands), miRunMode(other.miRunMode), mhDlg(other.mhDlg),
      mbVisitorsRun(other.mbVisitorsRun), mVisitors(other.mVisitors) {}

DlgContext::~DlgContext() {
    mVisitors.clear();
    mhDlg.Clear();
}

void DlgContext::CopyFrom(const DlgContext& other) {
    if (&other == this) {
        mbVisitorsRun = false;
        return;
    }
    miUniqueID = other.miUniqueID;
    mhStateProps = other.mhStateProps;
    mpRunProps = other.mpRunProps;
    mpCommands = other.mpCommands;
    miRunMode = other.miRunMode;
    mhDlg = other.mhDlg;
    mVisitors = other.mVisitors;
    mbVisitorsRun = false;
}

void DlgContext::ModifyRefCount(int32_t delta) {
    miRefCount += delta;
    if (miRefCount == 0) delete this;
}

void DlgContext::Accept(const Ptr<DlgContextVisitor>&) {}

void DlgContext::SetDlg(const Handle<Dlg>& dlg) { mhDlg = dlg; }

PropertySet* DlgContext::GetStateProps() const { return mhStateProps.GetObject(); }

PropertySet* DlgContext::GetRunProps() { return mpRunProps ? mpRunProps->Get() : nullptr; }

DlgContext::CommandQueue* DlgContext::GetCommandQueue() { return mpCommands ? mpCommands->Get() : nullptr; }

Ptr<DlgContextVisitor> DlgContext::AddVisitor(DlgContextVisitorFactory& factory) {
    Ptr<DlgContextVisitor> visitor = factory.CreateVisitor();
    if (!visitor) return visitor;
    auto at = std::lower_bound(mVisitors.begin(), mVisitors.end(), visitor,
                               [](const Ptr<DlgContextVisitor>& a, const Ptr<DlgContextVisitor>& b) {
                                   return a.get() < b.get();
                               });
    if (at == mVisitors.end() || at->get() != visitor.get()) mVisitors.insert(at, visitor);
    return visitor;
}

void DlgContext::RunVisitorsOnce() {
    if (mbVisitorsRun) return;
    // A visitor may add visitors: walk a copy.
    const std::vector<Ptr<DlgContextVisitor>> visitors = mVisitors;
    for (const Ptr<DlgContextVisitor>& visitor : visitors) Accept(visitor);
    mbVisitorsRun = true;
}

DlgVisitCountMap* DlgContext::FindVisitCounts() const {
    PropertySet* state = GetStateProps();
    return state ? state->GetKeyValuePtr<DlgVisitCountMap>(VisitCountKey(), true) : nullptr;
}

void DlgContext::CountNodeVisit(const DlgObjID& id) {
    PropertySet* state = GetStateProps();
    if (!state) return;
    const Symbol key = VisitCountKey();
    // Only the set's own typed map is written; an inherited one is copied in first, and a
    // key of another type is replaced.
    DlgVisitCountMap* own = state->GetKeyValuePtr<DlgVisitCountMap>(key, false);
    if (!own) {
        DlgVisitCountMap start;
        if (DlgVisitCountMap* inherited = FindVisitCounts()) start = *inherited;
        state->SetKeyValue(key, start, true);
        own = state->GetKeyValuePtr<DlgVisitCountMap>(key, false);
        if (!own) return;
    }
    own->AddVisit(id);
    state->NotifyValueChanged(key);
}

int32_t DlgContext::GetNodeVisitCount(const DlgObjID& id) const {
    const DlgVisitCountMap* counts = FindVisitCounts();
    return counts ? counts->GetCount(id) : 0;
}

void DlgContext::ClearNodeVisitCount(const DlgObjID& id) {
    PropertySet* state = GetStateProps();
    if (!state) return;
    if (DlgVisitCountMap* own = state->GetKeyValuePtr<DlgVisitCountMap>(VisitCountKey(), false)) {
        if (own->erase(id)) state->NotifyValueChanged(VisitCountKey());
    }
}

void DlgContext::SetNodeBudget(int32_t budget) {
    if (PropertySet* run = GetRunProps()) run->SetKeyValue(NodeBudgetKey(), budget, true);
}

int32_t DlgContext::GetNodeBudget() {
    int32_t budget = kUnlimitedBudget;
    if (PropertySet* run = GetRunProps()) run->GetKeyValue(NodeBudgetKey(), budget, true);
    return budget;
}

int32_t DlgContext::TakeNodeBudget() {
    const int32_t budget = GetNodeBudget();
    if (budget == kUnlimitedBudget) return kUnlimitedBudget;
    SetNodeBudget(budget - 1);
    return budget - 1;
}

std::unique_ptr<DlgContext::CommandQueueSnapshot> DlgContext::SaveCommandQueue() const {
    auto snapshot = std::make_unique<CommandQueueSnapshot>();
    if (HasCommandQueue()) {
        snapshot->mbHadQueue = true;
        snapshot->mCommands.Assign(*mpCommands->mpQueue);
    }
    return snapshot;
}

void DlgContext::RestoreCommandQueue(const CommandQueueSnapshot& snapshot) {
    if (snapshot.mbHadQueue) {
        if (CommandQueue* queue = GetCommandQueue()) queue->Assign(snapshot.mCommands);
    } else if (HasCommandQueue()) {
        mpCommands->mpQueue->Clear();
    }
}

Symbol DlgContext::GetIdleGroupName() const { return Symbol(String::Format("DlgContext%d", miUniqueID)); }

void DlgContext::GetPostExitScriptCalls(DCArray<String>& out) {
    out.ClearElements();
    PropertySet* run = GetRunProps();
    if (!run) return;
    if (const auto* calls = run->GetKeyValuePtr<DCArray<String>>(Symbol(kPostExitCallsKey), true)) out = *calls;
}

void DlgContext::AddPostExitScriptCall(const String& text) {
    PropertySet* run = GetRunProps();
    if (!run) return;
    const Symbol key(kPostExitCallsKey);
    auto* own = run->GetKeyValuePtr<DCArray<String>>(key, false);
    if (!own) {
        DCArray<String> start;
        if (const auto* inherited = run->GetKeyValuePtr<DCArray<String>>(key, true)) start = *inherited;
        run->SetKeyValue(key, start, true);
        own = run->GetKeyValuePtr<DCArray<String>>(key, false);
        if (!own) return;
    }
    own->PushBack(text);
    run->NotifyValueChanged(key);
}
