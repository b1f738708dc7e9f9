// Looking up 100,000 cache records by address: the object cache's name set beside a
// std::unordered_map of the same names, in one run.
//
// FindByAddress answers a counted pointer (the record's handle count raised and dropped, a
// write to every record); FindRecordByAddress the record alone, as the map does. The plain
// map baseline never reads the record; the engine must, to see that a record of the name
// answers this kind of address (a locator address wants LocateBySearch), so the checked
// baseline reads that flag from the record the map finds.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"

namespace {

constexpr int kRecords = 100000;

struct Population {
    Population() {
        cache = new ObjCacheMgr;
        for (int i = 0; i < kRecords; ++i) {
            ResourceAddress address(Symbol(("record" + std::to_string(i) + ".note").c_str()), kAddressLocator);
            addresses.push_back(address);
            map.emplace(address.GetName(), cache->CreateHandleObjectInfo(address, nullptr, nullptr).get());
        }
    }
    ~Population() {
        cache->Flush();
        delete cache;
    }
    ObjCacheMgr* cache;
    std::vector<ResourceAddress> addresses;
    std::unordered_map<Symbol, HandleObjectInfo*> map;
};

Population& Records() {
    static Population population;
    return population;
}

void BM_ObjCacheMgr_FindByAddress(benchmark::State& state) {
    Population& p = Records();
    for (auto _ : state)
        for (const ResourceAddress& a : p.addresses) benchmark::DoNotOptimize(p.cache->FindHandleObjectInfo(a).get());
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_ObjCacheMgr_FindByAddress)->Unit(benchmark::kMillisecond);

void BM_ObjCacheMgr_FindRecordByAddress(benchmark::State& state) {
    Population& p = Records();
    for (auto _ : state)
        for (const ResourceAddress& a : p.addresses) benchmark::DoNotOptimize(p.cache->FindRecord(a));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_ObjCacheMgr_FindRecordByAddress)->Unit(benchmark::kMillisecond);

void BM_Baseline_ObjCacheMgr_UnorderedMapFind(benchmark::State& state) {
    Population& p = Records();
    for (auto _ : state)
        for (const ResourceAddress& a : p.addresses) benchmark::DoNotOptimize(p.map.find(a.GetName())->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_Baseline_ObjCacheMgr_UnorderedMapFind)->Unit(benchmark::kMillisecond);

void BM_Baseline_ObjCacheMgr_UnorderedMapFindChecked(benchmark::State& state) {
    Population& p = Records();
    for (auto _ : state)
        for (const ResourceAddress& a : p.addresses) {
            HandleObjectInfo* record = p.map.find(a.GetName())->second;
            benchmark::DoNotOptimize(record->HasFlags(HandleObjectInfo::LocateBySearch) ? record : nullptr);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_Baseline_ObjCacheMgr_UnorderedMapFindChecked)->Unit(benchmark::kMillisecond);

} // namespace
