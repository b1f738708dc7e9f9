// Event store appends, each run its own baseline (the last block's main-thread time over the
// first's; the same ratio of wall time, writes run to their end, beside it):
// - 10,000 events in blocks of 1,000, with a flush (and the writes it starts run to their
//   end) after each block: a flush writes only the pages changed since their last write.
// - 50,000 events in blocks of 10,000, pages written as they fill: a page write costs the
//   same however many pages (and files in the folder) the store already has.
// - the same on a full disk (every write refused): failed pages are tried again with
//   back-off and held only up to the store's cap, so time and memory stay flat; the run
//   reports the bytes held over the cap and the events lost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
#include "support/FullDisk.h"

namespace {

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

constexpr int kEventsPerFrame = 100;

double MainThreadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What one block cost: the main thread's own time, and the time until the writes it started
// had run to their end (the disk's flushes included, which other users of the disk move).
struct BlockCost {
    double mMain = 0;
    double mWall = 0;
};

// Appends blocks of events to storage, kEventsPerFrame a frame (completions run between
// frames, as the engine polls them), timing each block with the writes it started run to
// their end; with flushEachBlock the open page is flushed after every block. *peakHeld: the
// most bytes of unwritten pages seen between frames.
std::vector<BlockCost> AppendBlocks(EventStorage& storage, int blocks, int eventsPerBlock, bool flushEachBlock,
                                    size_t* peakHeld) {
    const EventFilter keys;
    LinearHeap heap(65536);
    uint32_t frameId = 0;
    std::vector<BlockCost> costs;
    for (int block = 0; block < blocks; ++block) {
        const auto start = std::chrono::steady_clock::now();
        const double mainStart = MainThreadSeconds();
        for (int i = 0; i < eventsPerBlock; ++i) {
            auto* frame = heap.New<EventLoggerEvent>();
            frame->mpHeap = &heap;
            frame->mEventID = ++frameId;
            EventFrame::AddItemToEvent(*frame, Symbol("Saving"), EventItemValue::FromSymbol(Symbol("slot"), 10), 0);
            EventFrame::AddItemToEvent(*frame, Symbol("Count"), EventItemValue::FromInt64(i, 10), 0);
            storage.AddEvent(keys, *frame);
            storage.ForgetEvent(*frame);
            if ((i + 1) % kEventsPerFrame == 0) {
                heap.ReleaseAll();
                if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->Poll();
                *peakHeld = std::max(*peakHeld, storage.GetUnwrittenBytes());
            }
        }
        if (flushEachBlock) storage.FlushPage();
        EventStoreBenchRuntime::Settle();
        heap.ReleaseAll();
        BlockCost cost;
        cost.mMain = MainThreadSeconds() - mainStart;
        cost.mWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        costs.push_back(cost);
    }
    return costs;
}

void RunAppendBench(benchmark::State& state, int blocks, int eventsPerBlock, bool flushEachBlock, bool fullDisk) {
    EventStoreBenchRuntime runtime;
    if (!runtime.Ready()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    BlockCost first, last;
    double ratios = 0, wallRatios = 0, overSecond = 0, heldOverCap = 0, lost = 0;
    int run = 0;
    for (auto _ : state) {
        Handle<EventStorage> handle = runtime.NewStore("bench" + std::to_string(run++) + ".estore");
        EventStorage* storage = handle.GetObject();
        std::vector<BlockCost> costs;
        {
            std::unique_ptr<test::FullDisk> full;
            if (fullDisk) full = std::make_unique<test::FullDisk>();
            if (full && !full->Armed()) {
                state.SkipWithError("the file-size limit could not be set");
                return;
            }
            size_t peakHeld = 0;
            costs = AppendBlocks(*storage, blocks, eventsPerBlock, flushEachBlock, &peakHeld);
            heldOverCap = double(peakHeld) / double(storage->mUnwrittenCap);
            lost = double(storage->GetLostEventCount());
        }
        first = costs.front();
        last = costs.back();
        ratios += first.mMain > 0 ? last.mMain / first.mMain : 0;
        wallRatios += first.mWall > 0 ? last.mWall / first.mWall : 0;
        // On a full disk the first block ends about when the cap fills: from the second on,
        // every flush also drops a page.
        overSecond += costs.size() > 1 && costs[1].mMain > 0 ? last.mMain / costs[1].mMain : 0;
        state.PauseTiming();
        handle = Handle<EventStorage>();
        EventStoreBenchRuntime::Settle();
        state.ResumeTiming();
    }
    // The main thread's cost is the one a game feels; the wall ratio is for reading beside it.
    state.counters["first_block_ms"] = first.mMain * 1000;
    state.counters["last_block_ms"] = last.mMain * 1000;
    state.counters["last_over_first"] = run ? ratios / run : 0;
    state.counters["wall_last_over_first"] = run ? wallRatios / run : 0;
    if (fullDisk) {
        state.counters["peak_held_over_cap"] = heldOverCap;
        state.counters["last_over_second"] = run ? overSecond / run : 0;
        state.counters["events_lost"] = lost;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * blocks * eventsPerBlock);
}

void BM_EventStore_AppendBlocksWithFlush(benchmark::State& state) { RunAppendBench(state, 10, 1000, true, false); }
BENCHMARK(BM_EventStore_AppendBlocksWithFlush)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EventStore_Append50000(benchmark::State& state) { RunAppendBench(state, 5, 10000, false, false); }
BENCHMARK(BM_EventStore_Append50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EventStore_Append50000OnAFullDisk(benchmark::State& state) { RunAppendBench(state, 5, 10000, false, true); }
BENCHMARK(BM_EventStore_Append50000OnAFullDisk)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
