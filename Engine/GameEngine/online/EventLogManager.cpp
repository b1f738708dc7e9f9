#include "online/EventLogManager.h"

#include <memory>

#include "core/SessionID.h"

namespace {

struct Manager {
    bool mUploadEnabled = false;
    std::map<String, std::unique_ptr<RegisteredEventLog<EventLog_Store>>> mStores;
};

Manager* gManager = nullptr;

} // namespace

namespace EventLogManager {

void Create() {
    if (!gManager) gManager = new Manager;
    gManager->mUploadEnabled = false;
}

void Destroy() {
    if (!gManager) return;
    for (auto& [name, store] : gManager->mStores) {
        if (!store) continue;
        store->GetStorage().Save();
        store.reset();
    }
    delete gManager;
    gManager = nullptr;
}

bool Exists() { return gManager != nullptr; }

EventLog_Store* FindStore(const String& name) {
    if (!gManager) return nullptr;
    auto it = gManager->mStores.find(name);
    return it != gManager->mStores.end() ? it->second.get() : nullptr;
}

bool HasStoreForSession(const String& name) {
    return FindStore(name + "_" + std::to_string(SessionID::Get()).c_str()) != nullptr;
}

EventLog_Store* CreateStore(const String& name, const Handle<EventStorage>& storage, const Set<Symbol>& eventKeys,
                            const Set<Symbol>& keyKeys) {
    if (!gManager) return nullptr;
    auto store = std::make_unique<RegisteredEventLog<EventLog_Store>>();
    store->SetStorage(storage);
    for (const Symbol& key : eventKeys) store->mEventFilter.mInclude.insert(key);
    for (const Symbol& key : keyKeys) store->mKeyFilter.mInclude.insert(key);
    EventLog_Store* made = store.get();
    // The old store of the name goes (and unregisters) as it is replaced.
    gManager->mStores[name] = std::move(store);
    return made;
}

void RemoveStore(const String& name) {
    if (!gManager) return;
    EventLogSuppressor quiet;
    auto it = gManager->mStores.find(name);
    if (it == gManager->mStores.end()) return;
    if (it->second && it->second->GetStorage().GetObject())
        if (HandleObjectInfo* record = it->second->GetStorage().GetHandleObjectInfo()) record->SetKeepLoaded(false);
    auto store = std::move(it->second);
    gManager->mStores.erase(it);
    store.reset();
}

std::vector<String> GetStoreNames() {
    std::vector<String> names;
    if (gManager)
        for (const auto& entry : gManager->mStores) names.push_back(entry.first);
    return names;
}

bool IsSessionLogUploadEnabled() { return gManager && gManager->mUploadEnabled; }

void SetSessionLogUploadEnabled(bool enabled) {
    if (gManager) gManager->mUploadEnabled = enabled;
}

} // namespace EventLogManager
