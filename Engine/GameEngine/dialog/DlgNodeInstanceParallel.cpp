#include "dialog/DlgNodeInstanceParallel.h"

#include "dialog/DlgNodeInstanceOrganizer.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"

void DlgNodeInstanceParallel::ElemInstanceData::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ElemInstanceData, mElemID, 0);
}

DlgNodeInstanceParallel::~DlgNodeInstanceParallel() {
    // The chains' dialog instances go before the element instances they copied.
    mExecutors.clear();
    mElemInstances.clear();
}

void DlgNodeInstanceParallel::SetVisDiedOff() {
    DlgNodeInstance::SetVisDiedOff();
    mState = eNotStarted;
    mExecutors.clear();
    mElemInstances.clear();
    CreateElementExecutors();
}

void DlgNodeInstanceParallel::CreateElementExecutors() {
    auto* node = dynamic_cast<DlgNodeParallel*>(GetNode());
    if (!node) return;
    for (int32_t i = 0; i < node->mPElements.GetSize(); ++i) {
        DlgChild* child = node->mPElements.GetChild(i);
        if (!child) continue;
        Ptr<DlgChildInstance> made = FindChildInstance(child->mDlgObjID);
        Ptr<ElemInstance> element(static_cast<ElemInstance*>(made.get()));
        // Elements invisible now take no part in this visit.
        if (!element || !element->IsVisible(*child, Ptr<DlgContext>(element.get()))) continue;
        mElemInstances.push_back(element);
        mExecutors.push_back(std::make_unique<DlgExecutor>());
    }
}

Ptr<DlgChildInstance> DlgNodeInstanceParallel::FindChildInstance(const DlgObjID& id) {
    DlgNode* node = GetNode();
    if (!node) return nullptr;
    Ptr<DlgChildInstance> element(new ElemInstance(Ptr<DlgContext>(this), GetDlg(), node, id));
    element->SetVisDiedOff();
    return element;
}

int32_t DlgNodeInstanceParallel::Update() {
    if (int32_t early = BeginStep()) return early;
    if (mState == eNotStarted) {
        const int32_t mode = GetRunMode();
        if (mode == eRunPlay || mode == eRunCounting) CountNodeVisit(GetNode()->mDlgObjID);
        // The chains step at once, inside this step: they share the organizers' bound on
        // nesting, past which none starts.
        if (DlgNodeInstanceOrganizer::GetNestingDepth() < DlgNodeInstanceOrganizer::kMaxNesting) {
            DlgNodeInstanceOrganizer::Nesting nesting;
            for (size_t i = 0; i < mExecutors.size(); ++i) {
                DlgChild* child = mElemInstances[i]->GetChild();
                if (!child) continue;
                mExecutors[i]->Run(Ptr<DlgContext>(mElemInstances[i].get()), child->mLink.mDlgObjID, true);
            }
        }
        mState = eRunning;
        return mState;
    }
    if (mElemInstances.empty()) {
        mState = eFinished;
        return mState;
    }
    int32_t left = 0;
    {
        DlgNodeInstanceOrganizer::Nesting nesting;
        for (const std::unique_ptr<DlgExecutor>& executor : mExecutors) {
            executor->Update();
            left += executor->GetInstanceCount();
        }
    }
    if (left == 0) mState = eFinished;
    return mState;
}

void DlgNodeInstanceParallel::Stop() {
    for (const std::unique_ptr<DlgExecutor>& executor : mExecutors) executor->StopAll();
    OnStop();
}

Ptr<DlgInstance> DlgNodeInstanceParallel::GetSubInstance() {
    if (mExecutors.empty()) return nullptr;
    const std::vector<int32_t> ids = mExecutors.front()->GetInstanceIDs();
    return ids.empty() ? nullptr : mExecutors.front()->FindInstance(ids.front());
}

bool DlgNodeInstanceParallel::IsDownstreamVisible() {
    DlgNode* node = GetNode();
    if (!node) return false;
    const DlgDownstreamVisibilityConditions& downstream = node->mVisCond.mDownstreamVisCond;
    const Ptr<DlgContext> self(this);
    // One budget for every evaluation below.
    int32_t budget = downstream.mMaxNumNodeEvals;
    for (const Ptr<ElemInstance>& element : mElemInstances) {
        DlgChild* child = node->FindChild(element->mElemID, nullptr, nullptr);
        if (child && downstream.Evaluate(self, budget, node, child)) return true;
    }
    return downstream.Evaluate(self, budget, node, nullptr);
}
