#include "core/PerfCounter.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/CycleCount.h"

namespace {

struct Registry {
    std::mutex mMutex;
    std::map<String, std::unique_ptr<PerfCounter>, std::less<>> mCounters;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

PerfCounter* PerfCounter::Get(const char* name) {
    if (!name) return nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    auto found = registry.mCounters.find(std::string_view(name));
    if (found != registry.mCounters.end()) return found->second.get();
    auto counter = std::make_unique<PerfCounter>(name);
    PerfCounter* result = counter.get();
    registry.mCounters.emplace(String(name), std::move(counter));
    return result;
}

void PerfCounter::AddSample(uint64_t cycles) {
    mTotalCycles.fetch_add(cycles, std::memory_order_relaxed);
    mSamples.fetch_add(1, std::memory_order_relaxed);
}

void PerfCounter::Reset() {
    mTotalCycles.store(0, std::memory_order_relaxed);
    mSamples.store(0, std::memory_order_relaxed);
}

PerfCounter::Scope::Scope(PerfCounter* counter) : mpCounter(counter), mStart(GetCycleCount()) {}

PerfCounter::Scope::~Scope() {
    if (mpCounter) mpCounter->AddSample(GetCycleCount() - mStart);
}
