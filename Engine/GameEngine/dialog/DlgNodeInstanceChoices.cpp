#include "dialog/DlgNodeInstanceChoices.h"

#include <algorithm>
#include <vector>

#include "dialog/Dlg.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgInstance.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/DlgVisitors.h"

void PtrModifyRefCount(DlgChoiceInstance* instance, int delta) { instance->ModifyRefCount(delta); }

namespace {
constexpr int32_t kChoiceJumpPriority = 500;
} // namespace


// ---- the choices node instance

DlgNodeInstanceChoices::DlgNodeInstanceChoices(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgNodeInstance(context, dlg, node) {}

DlgNodeInstanceChoices::~DlgNodeInstanceChoices() = default;

int32_t DlgNodeInstanceChoices::Update() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    if (mState != eNotStarted) return mState;
    if (DlgNode* node = GetNode()) {
        const DlgObjID id = node->mDlgObjID;
        CountNodeVisit(id);
        const Ptr<DlgContext> self(this);
        // What this node offered before goes; other nodes' choices stay.
        DlgChoices::ClearNodeChoices(self, id, Symbol(DlgChoices::kActiveKey));
        DlgChoices::ClearNodeChoices(self, id, Symbol(DlgChoices::kPendingKey));
        DCArray<DlgObjID> visible;
        CollectVisibleChoices(visible);
        GatherChoices(visible);
    }
    mState = eFinished;
    return mState;
}

Ptr<DlgChildInstance> DlgNodeInstanceChoices::FindChildInstance(const DlgObjID& id) {
    DlgNode* node = GetNode();
    if (!node) return nullptr;
    for (const char* name : {"choices", "pre-choices", "post-choices"}) {
        DlgChildSet* set = node->FindChildSet(Symbol(name));
        DlgChild* child = set ? set->FindChildByID(id) : nullptr;
        if (child) return child->CreateInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node, id);
    }
    return nullptr;
}

void DlgNodeInstanceChoices::CollectVisibleChoices(DCArray<DlgObjID>& out) {
    out.ClearElements();
    auto* node = dynamic_cast<DlgNodeChoices*>(GetNode());
    if (!node) return;
    for (int32_t i = 0; i < node->mChoices.GetSize(); ++i) {
        auto* choice = dynamic_cast<DlgChoice*>(node->mChoices.GetChild(i));
        if (!choice) continue;
        const DlgObjID id = choice->mDlgObjID;
        Ptr<DlgChildInstance> instance = FindChildInstance(id);
        if (instance && instance->IsVisible(*choice, Ptr<DlgContext>(instance.get()))) out.PushBack(id);
    }
}

void DlgNodeInstanceChoices::GatherChoices(const DCArray<DlgObjID>& visible) {
    const Ptr<DlgContext> self(this);
    int32_t withInput = 0;
    for (int32_t i = 0; i < visible.GetSize(); ++i) {
        auto* node = dynamic_cast<DlgNodeChoices*>(GetNode());
        if (!node) break;
        auto* choice = dynamic_cast<DlgChoice*>(node->mChoices.FindChildByID(visible[i]));
        if (!choice) continue;
        const DlgObjID choiceID = choice->mDlgObjID;
        const DlgObjID nodeID = node->mDlgObjID;

        Ptr<DlgContext> reach(new DlgContext(self, Handle<Dlg>()));
        reach->SetRunMode(eRunSilent);
        const bool leads =
            mExecutor.EvaluateToNode(reach, Handle<Dlg>(), DlgChoices::ActionCriteria(), choice->mLink.mDlgObjID, false).mpNode !=
            nullptr;

        Ptr<DlgContext> display(new DlgContext(self, Handle<Dlg>()));
        display->SetRunMode(eRunSilent);
        Ptr<DlgVisitorPropCollector> collector = DlgChoices::AddDisplayCollector(display);
        mExecutor.EvaluateToNode(display, Handle<Dlg>(), DlgChoices::JumpCriteria(), nodeID, choiceID, false);

        // The runs may have changed what this node holds: look the choice up again.
        node = dynamic_cast<DlgNodeChoices*>(GetNode());
        choice = node ? dynamic_cast<DlgChoice*>(node->mChoices.FindChildByID(choiceID)) : nullptr;
        if (!leads || !choice) continue;
        Ptr<DlgChoiceInstance> instance(new DlgChoiceInstance(self, Handle<Dlg>(), node, choiceID, choice));
        instance->SetVisDiedOff();
        instance->mpOwner = Ptr<DlgNodeInstanceChoices>(this);
        instance->mNodeID = nodeID;
        instance->mChoiceID = choiceID;
        instance->SetDisplayProps(collector ? &collector->mProps : nullptr);
        PublishChoice(instance, Symbol(DlgChoices::kActiveKey));
        int32_t inputID = -1;
        if (instance->FindInputConditionID(inputID)) ++withInput;
    }
    if (withInput > 0) DlgCallbacks::CallWithInstance(DlgCallbacks::ChoicesAvailable(), GetUniqueID());
}

void DlgNodeInstanceChoices::PublishChoice(const Ptr<DlgChoiceInstance>& choice, Symbol subset) {
    if (!choice || !choice->mpOwner) return;
    PropertySet* set = DlgChoices::GetChoiceSubset(Ptr<DlgContext>(choice->mpOwner.get()), subset);
    DlgNode* node = choice->mpOwner->GetNode();
    if (!set || !node) return;
    if (DlgChoiceInstanceArray* list = DlgChoices::GetChoiceList(*set, node->mDlgObjID)) list->PushBack(choice);
}

// ---- choice instances

DlgChoiceInstance::DlgChoiceInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* parent,
                                     const DlgObjID& childID, DlgChoice* choice)
    : DlgChildInstance(context, dlg, parent, childID) {
    Build(choice);
}

DlgChoiceInstance::~DlgChoiceInstance() { mpOwner = nullptr; }

DlgNodeChoices* DlgChoiceInstance::GetChoicesNode() {
    if (!mpOwner) return nullptr;
    Dlg* graph = mpOwner->GetDlg().GetObject();
    return graph ? dynamic_cast<DlgNodeChoices*>(graph->FindNode(mNodeID)) : nullptr;
}

DlgChoice* DlgChoiceInstance::GetChoice() {
    DlgNodeChoices* node = GetChoicesNode();
    return node ? dynamic_cast<DlgChoice*>(node->mChoices.FindChildByID(mChoiceID)) : nullptr;
}

String DlgChoiceInstance::GetDisplayText() {
    if (!mpOwner || !mpOwner->GetDlg().GetObject()) return String();
    Ptr<DlgContext> context(new DlgContext(mpOwner->GetDlg(), DlgContext::eRunPlay, nullptr, Handle<PropertySet>()));
    DlgExecutor* executor = DlgManager::GetInstance();
    if (!executor) executor = &mpOwner->mExecutor;
    const DlgExecutor::NodeResult found = executor->FindFirstExchange(context, Handle<Dlg>(), mNodeID, mChoiceID, false);
    auto* exchange = dynamic_cast<DlgNodeExchange*>(found.mpNode);
    if (!exchange) return String();
    for (int32_t i = 0; i < exchange->mEntries.GetSize(); ++i) {
        const DlgNodeExchange::Entry& entry = exchange->mEntries[i];
        if (entry.mType != DlgNodeExchange::Entry::eLine) continue;
        const DlgLine* line = exchange->GetLine(entry.mID);
        return line ? line->mLangResProxy.GetText() : String();
    }
    return String();
}

void DlgChoiceInstance::SetDisplayProps(PropertySet* props) {
    mDisplayProps.Clear();
    if (props) mDisplayProps.MergeFrom(*props, false, true, nullptr, PropertySet::eMerge_KeepKeysInReference);
}

// ---- the published choices

namespace DlgChoices {

// Criteria A: the jump kind, failing by default unless transparent. The display-property run
// stops at a jump, so the collector sees the choice's own chain.
DlgNodeCriteria JumpCriteria() {
    DlgNodeCriteria criteria;
    criteria.mTestType.mVal = DlgNodeCriteria::EnumTestT::eRequired;
    criteria.mFlagsThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mDefaultResult.mVal = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPassUnlessTransparent;
    criteria.AddClassID(7);
    return criteria;
}

// Criteria B: any node of class flag 0x01 (an action): a choice that reaches none leads
// nowhere and is not offered.
DlgNodeCriteria ActionCriteria() {
    DlgNodeCriteria criteria;
    criteria.mTestType.mVal = DlgNodeCriteria::EnumTestT::eRequired;
    criteria.mFlagsThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mDefaultResult.mVal = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass;
    criteria.mClassFlags.mFlags = 0x01;
    return criteria;
}

Ptr<DlgVisitorPropCollector> AddDisplayCollector(const Ptr<DlgContext>& context) {
    Ptr<DlgVisitorPropCollector> collector =
        context ? context->AddVisitorAs<DlgVisitorPropCollector>(GetDlgVisitorPropCollectorFactory()) : nullptr;
    if (!collector) return nullptr;
    collector->mPropsGroup = DlgObjectProps::eGroup_User;
    if (PropertySet* presentation = GetChoicePresentationProps().GetObject())
        collector->mKeyFilter.MergeFrom(*presentation, true, false, nullptr, PropertySet::eMerge_KeepKeysInReference);
    return collector;
}

namespace {

Symbol DlgNodeKey(const DlgObjID& node) { return node.mID; }

// The sub-set's own keys in ascending order of their 64-bit values.
std::vector<Symbol> DlgSortedKeys(PropertySet& subset) {
    Set<Symbol> keys;
    subset.GetKeys(keys, false);
    std::vector<Symbol> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end(), [](Symbol a, Symbol b) { return a.GetCRC() < b.GetCRC(); });
    return sorted;
}

PropertySet* DlgExistingSubset(const Ptr<DlgContext>& context, Symbol key) {
    PropertySet* run = context ? context->GetRunProps() : nullptr;
    return run ? run->GetKeyValuePtr<PropertySet>(key, false) : nullptr;
}

} // namespace

PropertySet* GetChoiceSubset(const Ptr<DlgContext>& context, Symbol key) {
    PropertySet* run = context ? context->GetRunProps() : nullptr;
    if (!run) return nullptr;
    if (PropertySet* subset = run->GetKeyValuePtr<PropertySet>(key, false)) return subset;
    run->SetKeyValue(key, PropertySet(), true);
    return run->GetKeyValuePtr<PropertySet>(key, false);
}

void ClearChoiceSubset(const Ptr<DlgContext>& context, Symbol key) {
    if (PropertySet* subset = DlgExistingSubset(context, key)) {
        for (Symbol node : DlgSortedKeys(*subset)) ClearChoiceList(*subset, DlgObjID(node));
        subset->Clear();
    }
}

DlgChoiceInstanceArray* GetChoiceList(PropertySet& subset, const DlgObjID& node) {
    const Symbol key = DlgNodeKey(node);
    if (DlgChoiceInstanceArray* list = subset.GetKeyValuePtr<DlgChoiceInstanceArray>(key, false)) return list;
    subset.SetKeyValue(key, DlgChoiceInstanceArray(), true);
    return subset.GetKeyValuePtr<DlgChoiceInstanceArray>(key, false);
}

void ClearChoiceList(PropertySet& subset, const DlgObjID& node) {
    const Symbol key = DlgNodeKey(node);
    if (!subset.HasKey(key, false)) return;
    if (DlgChoiceInstanceArray* list = subset.GetKeyValuePtr<DlgChoiceInstanceArray>(key, false)) list->ClearElements();
    subset.RemoveKey(key);
}

void ClearNodeChoices(const Ptr<DlgContext>& context, const DlgObjID& node, Symbol key) {
    PropertySet* subset = GetChoiceSubset(context, key);
    if (subset && subset->HasKey(DlgNodeKey(node), false)) ClearChoiceList(*subset, node);
}

void ClearAllChoiceLists(const Ptr<DlgContext>& context, Symbol key) {
    PropertySet* run = context ? context->GetRunProps() : nullptr;
    PropertySet* subset = run ? run->GetKeyValuePtr<PropertySet>(key, false) : nullptr;
    if (!subset) return;
    for (Symbol node : DlgSortedKeys(*subset)) ClearChoiceList(*subset, DlgObjID(node));
    run->RemoveKey(key);
}

void GetActiveChoices(const Ptr<DlgContext>& context, DCArray<Ptr<DlgChoiceInstance>>& out) {
    out.ClearElements();
    PropertySet* subset = GetChoiceSubset(context, Symbol(kActiveKey));
    if (!subset) return;
    for (Symbol key : DlgSortedKeys(*subset)) {
        const DlgChoiceInstanceArray* list = subset->GetKeyValuePtr<DlgChoiceInstanceArray>(key, false);
        for (int32_t i = 0; list && i < list->GetSize(); ++i) out.PushBack((*list)[i]);
    }
}

void ClearInstanceChoices(const Ptr<DlgContext>& context) {
    ClearAllChoiceLists(context, Symbol(kActiveKey));
    ClearAllChoiceLists(context, Symbol(kPendingKey));
}

void CancelInstanceChoices(const Ptr<DlgContext>& context) {
    if (!context) return;
    ClearChoiceSubset(context, Symbol(kActiveKey));
    ClearChoiceSubset(context, Symbol(kPendingKey));
    DlgCallbacks::CallWithInstance(DlgCallbacks::ChoicesChanged(), context->GetUniqueID());
}

namespace {

// The pre- or post-choice child of the node when its chain leads somewhere and it is
// visible to a temporary instance of the node; it is then visited and marked.
DlgChild* DlgVisibleEdgeChoice(DlgNodeChoices& node, DlgChildSet& set, const Ptr<DlgInstance>& instance,
                               const Handle<Dlg>& dlg) {
    DlgChild* child = set.GetSize() > 0 ? set.GetChild(0) : nullptr;
    if (!child || child->mLink.mDlgObjID.IsNull()) return nullptr;
    Ptr<DlgNodeInstance> temporary = node.CreateInstance(Ptr<DlgContext>(instance.get()), dlg);
    Ptr<DlgChildInstance> edge = temporary ? temporary->FindChildInstance(child->mDlgObjID) : nullptr;
    if (!edge || !edge->IsVisible(*child, Ptr<DlgContext>(edge.get()))) return nullptr;
    edge->RunVisitorsOnce();
    edge->MarkDiedOff(*child, Ptr<DlgContext>(edge.get()));
    return child;
}

// Fires the choice: callbacks, died-off, and one jump into its chain (with the visible pre-
// and post-choice chains around it).
void DlgFireChoice(const Ptr<DlgInstance>& instance, const Ptr<DlgChoiceInstance>& chosen, DlgChoice& choice) {
    const Handle<Dlg> dlg = chosen->GetDlg();
    DlgCallbacks::FireNodeBegin(DlgCallbacks::kChoicesChild, dlg, choice.mDlgObjID, 0, 0);
    chosen->RunVisitorsOnce();
    chosen->MarkDiedOff(choice, Ptr<DlgContext>(instance.get()));
    DlgContext::CommandQueue* queue = instance->GetCommandQueue();
    if (!queue) return;
    DlgContext::Command* jump = queue->Post(DlgContext::Command::eJump, kChoiceJumpPriority);
    DlgObjID target = choice.mLink.mDlgObjID;
    DCArray<DlgObjIDAndDlg> pending;
    if (DlgNodeChoices* node = chosen->GetChoicesNode()) {
        if (DlgChild* pre = DlgVisibleEdgeChoice(*node, node->mPreChoice, instance, dlg)) {
            pending.PushBack(DlgObjIDAndDlg(target, dlg));
            target = pre->mLink.mDlgObjID;
        }
        if (DlgChild* post = DlgVisibleEdgeChoice(*node, node->mPostChoice, instance, dlg))
            pending.PushBack(DlgObjIDAndDlg(post->mLink.mDlgObjID, dlg));
    }
    jump->mArgs.SetKeyValue(Symbol(DlgInstance::kJumpNodeKey), target, true);
    jump->mArgs.SetKeyValue(Symbol(DlgInstance::kJumpDlgKey), dlg, true);
    if (pending.GetSize() > 0) jump->mArgs.SetKeyValue(Symbol(DlgInstance::kJumpPendingKey), pending, true);
}

} // namespace

void ProcessChoiceSelection(const Ptr<DlgInstance>& instance) {
    if (!instance) return;
    const Ptr<DlgContext> context(instance.get());
    PropertySet* active = GetChoiceSubset(context, Symbol(kActiveKey));
    PropertySet* pending = GetChoiceSubset(context, Symbol(kPendingKey));
    if (!active || !pending) return;
    std::vector<DlgObjID> taken;
    for (Symbol key : DlgSortedKeys(*active)) {
        const DlgChoiceInstanceArray* list = active->GetKeyValuePtr<DlgChoiceInstanceArray>(key, false);
        if (!list) continue;
        // A copy: the callbacks run script, which may change the published lists.
        const DlgChoiceInstanceArray choices = *list;
        for (int32_t i = 0; i < choices.GetSize(); ++i) {
            const Ptr<DlgChoiceInstance>& chosen = choices[i];
            if (!chosen || !chosen->Evaluate(context)) continue;
            taken.push_back(DlgObjID(key));
            if (DlgChoice* choice = chosen->GetChoice()) DlgFireChoice(instance, chosen, *choice);
        }
    }
    // The callbacks may have dropped the run's sub-sets: ask again.
    for (const DlgObjID& node : taken) {
        if (PropertySet* set = DlgExistingSubset(context, Symbol(kActiveKey))) ClearChoiceList(*set, node);
        if (PropertySet* set = DlgExistingSubset(context, Symbol(kPendingKey))) ClearChoiceList(*set, node);
    }
}

void PauseChoices(const Ptr<DlgContext>& context, bool pause) {
    DCArray<Ptr<DlgChoiceInstance>> offered;
    GetActiveChoices(context, offered);
    for (int32_t i = 0; i < offered.GetSize(); ++i) {
        if (!offered[i]) continue;
        if (pause) offered[i]->Pause();
        else offered[i]->Resume();
    }
}

namespace {
void DlgClearChoicesAtEnd(const Ptr<DlgInstance>& instance) { ClearInstanceChoices(Ptr<DlgContext>(instance.get())); }
} // namespace

void InstallManagerSteps() {
    DlgManager::SetChoiceStep(&ProcessChoiceSelection);
    DlgManager::SetChoiceClear(&DlgClearChoicesAtEnd);
}

} // namespace DlgChoices

// ---- cancel choices

int32_t DlgNodeInstanceCancelChoices::Update() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    if (mState != eNotStarted) return mState;
    if (DlgNode* node = GetNode()) {
        CountNodeVisit(node->mDlgObjID);
        // Every choice the dialog offers goes, whichever node published it.
        if (dynamic_cast<DlgNodeCancelChoices*>(node)) DlgChoices::CancelInstanceChoices(Ptr<DlgContext>(this));
    }
    mState = eFinished;
    return mState;
}

// ---- conditional

DlgNodeInstanceConditional::DlgNodeInstanceConditional(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                       DlgNode* node)
    : DlgNodeInstance(context, dlg, node) {}

DlgNodeInstanceConditional::~DlgNodeInstanceConditional() {
    mExecutor.RemoveAll();
    mCaseInstances.clear();
}

void DlgNodeInstanceConditional::SetVisDiedOff() {
    DlgNodeInstance::SetVisDiedOff();
    RebuildCaseInstances();
}

void DlgNodeInstanceConditional::RebuildCaseInstances() {
    mCaseInstances.clear();
    auto* node = dynamic_cast<DlgNodeConditional*>(GetNode());
    if (!node) return;
    for (int32_t i = 0; i < node->mCases.GetSize(); ++i) {
        DlgChild* child = node->mCases.GetChild(i);
        if (!child) continue;
        Ptr<DlgChildInstance> instance = child->CreateInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node,
                                                               child->mDlgObjID);
        auto* caseInstance = dynamic_cast<DlgConditionalCaseInstance*>(instance.get());
        if (caseInstance) mCaseInstances[child->mDlgObjID] = Ptr<DlgConditionalCaseInstance>(caseInstance);
    }
}

Ptr<DlgChildInstance> DlgNodeInstanceConditional::FindChildInstance(const DlgObjID& id) {
    DlgNode* node = GetNode();
    if (!node) return nullptr;
    Ptr<DlgConditionalCaseInstance> instance(new DlgConditionalCaseInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node, id));
    instance->SetVisDiedOff();
    return Ptr<DlgChildInstance>(instance.get());
}

DlgObjID DlgNodeInstanceConditional::ChooseChild(int32_t, DlgObjID& outCase, bool markEntered, bool recordDiedOff,
                                                 Handle<Dlg>& dlg) {
    outCase = DlgObjID();
    auto* node = dynamic_cast<DlgNodeConditional*>(GetNode());
    if (!node) return DlgObjID();
    dlg = GetDlg();
    for (int32_t i = 0; i < node->mCases.GetSize(); ++i) {
        DlgChild* child = node->mCases.GetChild(i);
        if (!child) continue;
        auto found = mCaseInstances.find(child->mDlgObjID);
        if (found == mCaseInstances.end() || !found->second) continue;
        const Ptr<DlgConditionalCaseInstance> instance = found->second;
        if (!instance->IsVisible(*child, Ptr<DlgContext>(instance.get()))) continue;
        if (markEntered) instance->RunVisitorsOnce();
        if (recordDiedOff) {
            DlgCallbacks::FireNodeBegin(DlgCallbacks::kConditionalChild, GetDlg(), child->mDlgObjID, 0, 0);
            instance->MarkDiedOff(*child, Ptr<DlgContext>(instance.get()));
        }
        outCase = child->mDlgObjID;
        return child->mLink.mDlgObjID;
    }
    return DlgObjID();
}

bool DlgNodeInstanceConditional::HasActiveChild(DlgObjID& child) {
    Handle<Dlg> unused;
    return !ChooseChild(eRunSilent, child, false, false, unused).IsNull();
}

int32_t DlgNodeInstanceConditional::Update() {
    if (int32_t early = BeginStep()) return early;
    return DlgNodeInstanceOrganizer::Update(*this);
}

void DlgNodeInstanceConditional::Stop() {
    OnStop();
    mExecutor.StopAll();
}

Ptr<DlgInstance> DlgNodeInstanceConditional::GetSubInstance() {
    if (mExecutor.GetInstanceCount() != 1) return nullptr;
    return mExecutor.FindInstance(mExecutor.GetInstanceIDs()[0]);
}

Ptr<DlgNodeInstance> DlgNodeInstanceConditional::GetActiveNodeInstance() {
    if (!GetSubInstance()) return nullptr;
    return GetChildActiveNodeInstance();
}

// ---- the children that run instances of their own

Ptr<DlgChildInstance> DlgChoice::CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                DlgNode* parent, const DlgObjID& id) {
    Ptr<DlgChoiceInstance> instance(new DlgChoiceInstance(context, dlg, parent, id, this));
    instance->SetVisDiedOff();
    return Ptr<DlgChildInstance>(instance.get());
}

Ptr<DlgChildInstance> DlgConditionalCase::CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                         DlgNode* parent, const DlgObjID& id) {
    Ptr<DlgConditionalCaseInstance> instance(new DlgConditionalCaseInstance(context, dlg, parent, id));
    instance->SetVisDiedOff();
    return Ptr<DlgChildInstance>(instance.get());
}
