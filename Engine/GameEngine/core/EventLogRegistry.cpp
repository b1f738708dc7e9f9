#include "core/EventLogRegistry.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/CriticalSection.h"
#include "core/EventLog.h"

namespace {

struct Registry {
    CriticalSection mLock{4000};
    std::vector<Ptr<EventLog>> mLogs;
};

std::atomic<Registry*> gpRegistry{nullptr};
// Outside the registry, so a restart's new registry goes on counting.
std::atomic<uint32_t> gLastEventId{0};

} // namespace

namespace EventLogRegistry {

bool Exists() { return gpRegistry.load(std::memory_order_acquire) != nullptr; }

void Create() {
    if (Exists()) return;
    auto* registry = new Registry;
    Registry* expected = nullptr;
    if (!gpRegistry.compare_exchange_strong(expected, registry, std::memory_order_acq_rel)) delete registry;
}

void Destroy() {
    Registry* registry = gpRegistry.exchange(nullptr, std::memory_order_acq_rel);
    if (!registry) return;
    {
        // A delivery that started before the exchange finishes first.
        CriticalSectionLock lock(registry->mLock);
        registry->mLogs.clear();
    }
    delete registry;
}

bool Add(const Ptr<EventLog>& log) {
    Registry* registry = gpRegistry.load(std::memory_order_acquire);
    if (!registry || !log) return false;
    CriticalSectionLock lock(registry->mLock);
    registry->mLogs.push_back(log);
    return true;
}

void Remove(const EventLog* log) {
    Registry* registry = gpRegistry.load(std::memory_order_acquire);
    if (!registry || !log) return;
    CriticalSectionLock lock(registry->mLock);
    auto& logs = registry->mLogs;
    auto it = std::find_if(logs.begin(), logs.end(), [log](const Ptr<EventLog>& p) { return p.get() == log; });
    if (it != logs.end()) logs.erase(it);
}

int DeliverEvent(EventLoggerEvent* frame, void (*prepare)(EventLoggerEvent* frame)) {
    Registry* registry = gpRegistry.load(std::memory_order_acquire);
    if (!registry) return 1;
    CriticalSectionLock lock(registry->mLock);
    if (registry->mLogs.empty()) return 1;
    if (prepare) prepare(frame);
    int result = 1;
    // By index: a log may register or unregister another while it is called.
    for (size_t i = 0; i < registry->mLogs.size(); ++i) {
        EventLog* log = registry->mLogs[i].get();
        result = std::max(result, log->OnEventEnd(frame));
    }
    return result;
}

int DeliverItem(EventLoggerEvent* frame, EventItemValue* value) {
    Registry* registry = gpRegistry.load(std::memory_order_acquire);
    if (!registry) return 1;
    CriticalSectionLock lock(registry->mLock);
    int result = 1;
    for (size_t i = 0; i < registry->mLogs.size(); ++i) {
        EventLog* log = registry->mLogs[i].get();
        result = std::max(result, log->OnItem(frame, value));
    }
    return result;
}

uint32_t NextEventId() { return gLastEventId.fetch_add(1, std::memory_order_relaxed) + 1; }

} // namespace EventLogRegistry
