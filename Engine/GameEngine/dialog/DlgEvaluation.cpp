// Evaluations: a dialog instance run on a copy of the caller's context in run mode 2 or 3,
// so that every node finishes at once without playing, watched by a visitor that records
// what the run passes, stepped within the call and removed before it returns.
#include <algorithm>

#include "dialog/Dlg.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgVisitors.h"

namespace {

// At most this many updates: the walks around the first two jumps.
constexpr int kEvaluationSteps = 3;

// The choices nodes (type code 1).
const DlgNodeCriteria& DlgChoicesCriteria() {
    static DlgNodeCriteria criteria;
    criteria.mTestType.mVal = DlgNodeCriteria::EnumTestT::eRequired;
    criteria.mFlagsThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::EnumThresholdT::eAny;
    criteria.mDefaultResult.mVal = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass;
    criteria.mClassIDs.clear();
    criteria.AddClassID(1);
    return criteria;
}

// A copy of context on dlg (empty: the context's graph) in run mode 3 or 2; null when the
// graph does not load.
Ptr<DlgContext> DlgEvaluationContext(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, bool counting) {
    if (!context) return nullptr;
    const Handle<Dlg> graph = dlg.IsEmpty() ? Handle<Dlg>(context->GetDlg()) : dlg;
    if (!graph.GetObject()) return nullptr;
    Ptr<DlgContext> copy(new DlgContext(context, graph));
    copy->SetRunMode(counting ? DlgContext::eRunCounting : DlgContext::eRunSilent);
    return copy;
}

} // namespace

Ptr<DlgInstance> DlgExecutor::StartEvaluationInstance(const Ptr<DlgContext>& context, const DlgObjID& node,
                                                      const DlgObjID& child) {
    mpLastStarted = nullptr;
    mbCaptureStarted = true;
    const int32_t id = child.IsNull() ? Run(context, node, false) : RunFromChild(context, node, child, false);
    mbCaptureStarted = false;
    Ptr<DlgInstance> started = id == -1 ? nullptr : mpLastStarted;
    mpLastStarted = nullptr;
    return started;
}

void DlgExecutor::RunEvaluation(const Ptr<DlgContext>& context, const DlgObjID& node, const DlgObjID& child) {
    if (!context || !context->GetDlg().GetObject()) return;
    // The copy shares the caller's queue: what the run posts must not reach the caller.
    std::unique_ptr<DlgContext::CommandQueueSnapshot> snapshot = context->SaveCommandQueue();
    const uint32_t flags = mFlags;
    mFlags |= eFlagJump;
    if (Ptr<DlgInstance> instance = StartEvaluationInstance(context, node, child)) {
        for (int step = 0; step < kEvaluationSteps; ++step) {
            if (instance->Update() == DlgInstance::eFinished) break;
            if (!instance->ProcessCommand(GetCommandMask())) break;
        }
        context->RestoreCommandQueue(*snapshot);
        DlgContext::FreeCommandQueueSnapshot(snapshot);
        OnInstanceEnded(instance);
        mInstances.erase(instance);
    }
    mFlags = flags;
}

DlgExecutor::NodeResult DlgExecutor::EvaluateToNode(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                    const DlgNodeCriteria& criteria, const DlgObjID& node,
                                                    const DlgObjID& child, bool counting) {
    NodeResult result;
    Ptr<DlgContext> copy = DlgEvaluationContext(context, dlg, counting);
    if (!copy) return result;
    Ptr<DlgVisitorNodeFinderCrit> finder =
        copy->AddVisitorAs<DlgVisitorNodeFinderCrit>(GetDlgVisitorNodeFinderCritFactory());
    if (!finder) return result;
    finder->mCriteria = criteria;
    RunEvaluation(copy, node, child);
    if (finder->mFoundNodes.GetSize() > 0) {
        const DlgObjIDAndDlg& first = finder->mFoundNodes[0];
        Dlg* graph = first.mDlg.GetObject();
        result.mpNode = graph ? graph->FindNode(first.mID) : nullptr;
        result.mhDlg = first.mDlg;
    }
    return result;
}

DlgExecutor::NodeResult DlgExecutor::EvaluateToNode(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                    const DlgNodeCriteria& criteria, const DlgObjID& node,
                                                    bool counting) {
    return EvaluateToNode(context, dlg, criteria, node, DlgObjID(), counting);
}

DlgExecutor::NodeResult DlgExecutor::EvaluateToNodeNamed(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                         const DlgNodeCriteria& criteria, Symbol name,
                                                         bool counting) {
    if (!context) return NodeResult();
    const Handle<Dlg> graph = dlg.IsEmpty() ? Handle<Dlg>(context->GetDlg()) : dlg;
    Dlg* loaded = graph.GetObject();
    DlgNode* start = loaded ? loaded->FindNodeByName(name) : nullptr;
    if (!start) return NodeResult();
    return EvaluateToNode(context, graph, criteria, start->mDlgObjID, DlgObjID(), counting);
}

void DlgExecutor::CollectNodesOfType(DCArray<DlgObjIDAndDlg>& out, const Ptr<DlgContext>& context,
                                     const Handle<Dlg>& dlg, const DlgNodeCriteria& criteria, const DlgObjID& node,
                                     const DlgObjID& child, bool counting) {
    Ptr<DlgContext> copy = DlgEvaluationContext(context, dlg, counting);
    if (!copy) return;
    Ptr<DlgVisitorNodeFinderCrit> finder =
        copy->AddVisitorAs<DlgVisitorNodeFinderCrit>(GetDlgVisitorNodeFinderCritFactory());
    if (!finder) return;
    finder->mCriteria = criteria;
    finder->mbStopAtFirst = false;
    RunEvaluation(copy, node, child);
    for (int32_t i = 0; i < finder->mFoundNodes.GetSize(); ++i) {
        if (out.GetSize() == out.GetCapacity()) {
            const int32_t size = out.GetSize();
            out.Reserve(size + std::max(10, size));
        }
        out.PushBack(finder->mFoundNodes[i]);
    }
}

DlgExecutor::NodeResult DlgExecutor::FindFirstExchange(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                       const DlgObjID& node, const DlgObjID& child, bool counting) {
    NodeResult result;
    Ptr<DlgContext> copy = DlgEvaluationContext(context, dlg, counting);
    if (!copy) return result;
    using Finder = DlgVisitorNodeFinder<DlgNodeExchange>;
    Ptr<Finder> finder = copy->AddVisitorAs<Finder>(GetDlgVisitorExchangeFinderFactory());
    if (!finder) return result;
    RunEvaluation(copy, node, child);
    if (finder->mpFoundNode) {
        result.mpNode = finder->mpFoundNode;
        result.mhDlg = finder->GetDlg();
    }
    return result;
}

bool DlgExecutor::LeadsToUnplayedNode(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                      const DlgNodeCriteria& criteria, const DlgObjID& node, const DlgObjID& child,
                                      int32_t depth, bool exploreOnce) {
    std::vector<DlgObjID> visited;
    if (!node.IsNull()) visited.push_back(node);
    return EvaluationStep(context, dlg, criteria, node, child, depth, visited, exploreOnce);
}

bool DlgExecutor::EvaluationStep(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                 const DlgNodeCriteria& criteria, const DlgObjID& node, const DlgObjID& child,
                                 int32_t depth, std::vector<DlgObjID>& visited, bool exploreOnce) {
    if (depth < 0 || !context) return false;
    DCArray<DlgObjIDAndDlg> found;
    CollectNodesOfType(found, context, dlg, criteria, node, child, false);
    for (int32_t i = 0; i < found.GetSize(); ++i)
        if (context->GetNodeVisitCount(found[i].mID) == 0) return true;
    if (depth == 0) return false;
    DCArray<DlgObjIDAndDlg> choices;
    CollectNodesOfType(choices, context, dlg, DlgChoicesCriteria(), node, child, false);
    for (int32_t i = 0; i < choices.GetSize(); ++i) {
        const DlgObjIDAndDlg record = choices[i];
        Dlg* graph = record.mDlg.GetObject();
        DlgNode* choicesNode = graph ? graph->FindNode(record.mID) : nullptr;
        if (!choicesNode) continue;
        const bool met = std::find(visited.begin(), visited.end(), record.mID) != visited.end();
        if (exploreOnce && met) continue;
        if (!met) visited.push_back(record.mID);
        std::vector<DlgChildSet*> sets;
        choicesNode->GetChildSets(sets);
        for (DlgChildSet* set : sets) {
            for (int32_t c = 0; set && c < set->GetSize(); ++c) {
                DlgChild* choice = set->GetChild(c);
                if (!choice) continue;
                const DlgObjID choiceID = choice->mDlgObjID;
                Ptr<DlgChildInstance> instance = choice->CreateInstance(context, record.mDlg, choicesNode, choiceID);
                if (!instance || !instance->IsVisible(*choice, Ptr<DlgContext>(instance.get()))) continue;
                if (EvaluationStep(context, record.mDlg, criteria, record.mID, choiceID, depth - 1, visited,
                                   exploreOnce))
                    return true;
            }
        }
    }
    return false;
}

// ---- the downstream visibility test's run

namespace {

bool DlgDownstreamEvaluation(const Ptr<DlgContext>& evaluation, const DlgObjID& start,
                             const DlgNodeCriteria& criteria) {
    static DlgExecutor sOwnExecutor;
    DlgExecutor* executor = DlgManager::GetInstance();
    if (!executor) executor = &sOwnExecutor;
    return executor->EvaluateToNode(evaluation, Handle<Dlg>(), criteria, start, false).mpNode != nullptr;
}

} // namespace

void InstallDlgDownstreamEvaluation() { DlgDownstreamVisibilityConditions::SetRun(&DlgDownstreamEvaluation); }
