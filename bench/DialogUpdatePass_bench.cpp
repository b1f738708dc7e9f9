// One dialog update that passes through a chain of N marker nodes (none waits), played in a
// fresh instance each time. Rows of 1,000 and 10,000 nodes: their ratio is how the walk of
// one update grows with the nodes it passes (node_ns is the time per node).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/EventFrame.h"
#include "dialog/Dlg.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgContext.h"
#include "dialog/DlgInstance.h"
#include "dialog/DlgNodeKinds.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/SaveLoadManager.h"
#include "resource/support/ResourceRuntimeTearDown.h"

namespace {

DlgObjID DialogPassId(int i) { return DlgObjID(String(("pass" + std::to_string(i)).c_str())); }

// A graph of n markers linked into one chain, kept in the object cache.
class DialogPassWorld {
public:
    explicit DialogPassWorld(int n) {
        static const bool once = (RegisterDlgGraphClasses(), EventFrame::Initialize(), true);
        (void)once;
        mCache = new ObjCacheMgr;
        mState = SaveLoadManager::CreateRuntimePropertySet(Symbol("dialog_pass_state.prop"));
        MetaClassDescription* desc = GetMetaClassDescription<Dlg>();
        auto* graph = static_cast<Dlg*>(desc->NewObject());
        graph->mName = "dialog_pass.dlog";
        DlgNode* prev = nullptr;
        for (int i = 0; i < n; ++i) {
            auto* node = static_cast<DlgNodeMarker*>(GetMetaClassDescription<DlgNodeMarker>()->NewObject());
            node->mDlgObjID = DialogPassId(i);
            node->mName = Symbol(node->mDlgObjID.mID);
            if (prev) {
                node->mPrev = DlgNodeLink(prev->mDlgObjID, 1);
                prev->mNext = DlgNodeLink(node->mDlgObjID, 1);
            } else {
                node->mFlags.Set(DlgNode::kFlagChainHead);
                node->mPrev = DlgNodeLink(DlgObjID(String("pass.head")), 1);
            }
            graph->mNodes.PushBack(Ptr<DlgNode>(node));
            graph->IndexNode(node);
            prev = node;
        }
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress("dialog_pass.dlog"), graph, desc);
        mGraph = Handle<Dlg>(record.get());
    }
    ~DialogPassWorld() {
        mGraph.Clear();
        mState.Clear();
        SaveLoadManager::ClearRuntimeProperties(true);
        test::ShutDownObjectCache(mCache);
    }
    // One update from the first marker; the update's answer.
    int32_t Pass() {
        Ptr<DlgContext> root(new DlgContext(mGraph, DlgContext::eRunPlay, &mGenerator, mState));
        Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), DialogPassId(0)));
        instance->Start();
        return instance->Update();
    }

private:
    ObjCacheMgr* mCache = nullptr;
    UID::Generator mGenerator;
    Handle<PropertySet> mState;
    Handle<Dlg> mGraph;
};

void BM_DialogUpdatePass(benchmark::State& state) {
    DialogPassWorld world(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(world.Pass());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DialogUpdatePass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
