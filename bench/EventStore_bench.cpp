// Appending 10,000 events to an event store in blocks of 1,000, with a flush (and the
// writes it starts run to their end) after each block. Each run reports the first and the
// last block's cost and their ratio: a flush writes only the pages changed since their last
// write, so the ratio stays near 1 however many pages the store already has.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/EventFrame.h"
#include "core/LinearHeap.h"
#include "core/MainThread.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "online/EventFilter.h"
#include "online/EventStorage.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "stream/AsyncStreamManager.h"

namespace {

constexpr int kEventStoreBlocks = 10;
constexpr int kEventStoreBlockEvents = 1000;

// The resource runtime as the engine starts it, over a scratch folder mounted as "<User>/".
class EventStoreBenchRuntime {
public:
    EventStoreBenchRuntime() {
        SetMainThread();
        RegisterIntrinsicMetaClasses();
        RegisterEventStoreMetaClasses();
        char pattern[] = "/tmp/ge-bench-estore-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        mFolder = std::string(pattern) + "/";
        ResourceLogicalLocation::InitializeRegistry();
        mUser = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<User>/"), mFolder.c_str(),
                                                                 false);
        if (!mUser || !GetMasterLocation()->AddSubLocation(
                          Symbol("<User>"), 0, Ptr<ResourceLogicalLocation>(mUser.get())))
            return;
        if (!AsyncStreamManager::Create()) return;
        mCache = new ObjCacheMgr;
    }
    ~EventStoreBenchRuntime() {
        Settle();
        if (mCache) {
            mCache->ClearAllKeepLoaded();
            mCache->Flush();
            delete mCache;
        }
        Settle();
        AsyncStreamManager::Destroy();
        mUser = nullptr;
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        std::error_code ec;
        if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ec);
    }
    bool Ready() const { return mCache != nullptr; }

    // Runs completions until no request is in flight.
    static void Settle() {
        AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
        while (manager && manager->GetLiveRequestCount() != 0) {
            manager->Poll();
            if (manager->GetLiveRequestCount() != 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    // A new store named name in "<User>/", its file made as a save needs it.
    Handle<EventStorage> NewStore(const std::string& name) {
        MetaClassDescription* desc = GetMetaClassDescription<EventStorage>();
        mUser->CreateResource(name.c_str(), 2);
        auto* storage = static_cast<EventStorage*>(desc->NewObject());
        String text(name.c_str());
        Meta::PerformOperation(storage, desc, nullptr, MetaOperation_SetObjectName, &text);
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(
            mUser->GetAddress().MakeChildAddress(Symbol(name.c_str())), storage, desc);
        return Handle<EventStorage>(record.get());
    }

private:
    std::string mFolder;
    Ptr<ResourceConcreteLocation> mUser;
    ObjCacheMgr* mCache = nullptr;
};

void BM_EventStore_AppendBlocksWithFlush(benchmark::State& state) {
    EventStoreBenchRuntime runtime;
    if (!runtime.Ready()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const EventFilter keys;
    double first = 0, last = 0, ratios = 0;
    int run = 0;
    for (auto _ : state) {
        Handle<EventStorage> handle = runtime.NewStore("bench" + std::to_string(run++) + ".estore");
        EventStorage* storage = handle.GetObject();
        LinearHeap heap(65536);
        uint32_t frameId = 0;
        for (int block = 0; block < kEventStoreBlocks; ++block) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kEventStoreBlockEvents; ++i) {
                auto* frame = heap.New<EventLoggerEvent>();
                frame->mpHeap = &heap;
                frame->mEventID = ++frameId;
                EventFrame::AddItemToEvent(*frame, Symbol("Saving"),
                                           EventItemValue::FromSymbol(Symbol("slot"), 10), 0);
                EventFrame::AddItemToEvent(*frame, Symbol("Count"),
                                           EventItemValue::FromInt64(i, 10), 0);
                storage->AddEvent(keys, *frame);
                storage->ForgetEvent(*frame);
            }
            storage->FlushPage();
            EventStoreBenchRuntime::Settle();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (block == 0) first = seconds;
            if (block == kEventStoreBlocks - 1) last = seconds;
        }
        ratios += first > 0 ? last / first : 0;
        state.PauseTiming();
        handle = Handle<EventStorage>();
        EventStoreBenchRuntime::Settle();
        state.ResumeTiming();
    }
    state.counters["first_block_ms"] = first * 1000;
    state.counters["last_block_ms"] = last * 1000;
    state.counters["last_over_first"] = run ? ratios / run : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kEventStoreBlocks *
                            kEventStoreBlockEvents);
}
BENCHMARK(BM_EventStore_AppendBlocksWithFlush)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
