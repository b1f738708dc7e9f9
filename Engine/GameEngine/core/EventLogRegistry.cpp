#include "core/EventLogRegistry.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/CriticalSection.h"
#include "core/EventLog.h"

namespace {

// One registry for the process, never freed: a thread that is about to deliver when the
// registry shuts down finds it inactive under its lock instead of finding freed memory.
struct Registry {
    CriticalSection mLock{4000};
    std::vector<Ptr<EventLog>> mLogs;
    std::atomic<bool> mActive{false};
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// Outside the registry, so a restart's new registry goes on counting.
std::atomic<uint32_t> gLastEventId{0};

} // namespace

namespace EventLogRegistry {

bool Exists() { return TheRegistry().mActive.load(std::memory_order_acquire); }

void Create() {
    Registry& registry = TheRegistry();
    CriticalSectionLock lock(registry.mLock);
    registry.mActive.store(true, std::memory_order_release);
}

void Destroy() {
    Registry& registry = TheRegistry();
    std::vector<Ptr<EventLog>> dropped;
    {
        // A delivery under way finishes first; later ones find the registry inactive.
        CriticalSectionLock lock(registry.mLock);
        if (!registry.mActive.load(std::memory_order_acquire)) return;
        registry.mActive.store(false, std::memory_order_release);
        dropped.swap(registry.mLogs);
    }
}

bool Add(const Ptr<EventLog>& log) {
    Registry& registry = TheRegistry();
    if (!log) return false;
    CriticalSectionLock lock(registry.mLock);
    if (!registry.mActive.load(std::memory_order_acquire)) return false;
    registry.mLogs.push_back(log);
    return true;
}

void Remove(const EventLog* log) {
    Registry& registry = TheRegistry();
    if (!log) return;
    CriticalSectionLock lock(registry.mLock);
    auto& logs = registry.mLogs;
    auto it = std::find_if(logs.begin(), logs.end(), [log](const Ptr<EventLog>& p) { return p.get() == log; });
    if (it != logs.end()) logs.erase(it);
}

void RemoveAll(const EventLog* log) {
    Registry& registry = TheRegistry();
    if (!log) return;
    CriticalSectionLock lock(registry.mLock);
    std::erase_if(registry.mLogs, [log](const Ptr<EventLog>& p) { return p.get() == log; });
}

int DeliverEvent(EventLoggerEvent* frame, void (*prepare)(EventLoggerEvent* frame)) {
    Registry* registry = &TheRegistry();
    CriticalSectionLock lock(registry->mLock);
    if (!registry->mActive.load(std::memory_order_acquire) || registry->mLogs.empty()) return 1;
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
    Registry* registry = &TheRegistry();
    CriticalSectionLock lock(registry->mLock);
    if (!registry->mActive.load(std::memory_order_acquire)) return 1;
    int result = 1;
    for (size_t i = 0; i < registry->mLogs.size(); ++i) {
        EventLog* log = registry->mLogs[i].get();
        result = std::max(result, log->OnItem(frame, value));
    }
    return result;
}

uint32_t NextEventId() { return gLastEventId.fetch_add(1, std::memory_order_relaxed) + 1; }

} // namespace EventLogRegistry
