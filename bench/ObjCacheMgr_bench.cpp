// Looking up 100,000 cache records by address: the object cache's name set beside a
// std::unordered_map of the same names, in one run.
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

void BM_Baseline_ObjCacheMgr_UnorderedMapFind(benchmark::State& state) {
    Population& p = Records();
    for (auto _ : state)
        for (const ResourceAddress& a : p.addresses) benchmark::DoNotOptimize(p.map.find(a.GetName())->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_Baseline_ObjCacheMgr_UnorderedMapFind)->Unit(benchmark::kMillisecond);

} // namespace
