#include "chore/IdleManager.h"

#include <string>
#include <vector>

#include "chore/IdleSlotPreferences.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "stream/ResourceAddress.h"

namespace {
constexpr const char* kIdleProjectFile = "project_idle.prop";
constexpr int32_t kIdleProjectBasePriority = -998;
} // namespace

IdleGroup::~IdleGroup() {
    for (auto& [slot, instance] : mIdleInstances) delete instance.get();
    mIdleInstances.clear();
}

int IdleGroup::CountActiveInstances() const {
    int n = 0;
    for (const auto& [slot, instance] : mIdleInstances) n += instance && instance->IsActive();
    return n;
}

IdleInstance* IdleGroup::GetIdleInstance(int slot) {
    auto it = mIdleInstances.find(slot);
    if (it != mIdleInstances.end()) return it->second.get();
    const IdleSlotDefaults* defaults = nullptr;
    if (IdleSlotDefaults* found = GetIdleSlotDefaults(Handle<PropertySet>(ResourceAddress(kIdleProjectFile)), slot))
        defaults = &(mSlotDefaults[slot] = *found);
    IdleInstance* made = new IdleInstance(defaults);
    mIdleInstances[slot] = made;
    return made;
}

IdleInstance* IdleGroup::FindIdleInstance(int slot) const {
    auto it = mIdleInstances.find(slot);
    return it == mIdleInstances.end() ? nullptr : it->second.get();
}

bool IdleGroup::RemoveIdleInstance(int slot) {
    auto it = mIdleInstances.find(slot);
    if (it == mIdleInstances.end()) return false;
    IdleInstance* instance = it->second.get();
    mIdleInstances.erase(it);
    delete instance;
    return true;
}

void IdleGroup::RemoveAllIdleInstances() {
    std::vector<int> slots;
    for (const auto& [slot, instance] : mIdleInstances) slots.push_back(slot);
    for (int slot : slots) RemoveIdleInstance(slot);
}

void IdleGroup::EndAll(int32_t style, float time) {
    for (auto& [slot, instance] : mIdleInstances)
        if (instance) instance->Stop(style, time);
}

IdleManager::~IdleManager() { DeleteGroups(false); }

IdleManager& IdleManager::Get() {
    static IdleManager sManager;
    return sManager;
}

IdleGroup* IdleManager::GetIdleGroup(const Symbol& key, bool create) {
    auto it = mIdleGroups.find(key);
    if (it != mIdleGroups.end()) return it->second.get();
    return create ? CreateIdleGroup(key) : nullptr;
}

IdleGroup* IdleManager::CreateIdleGroup(const Symbol& key) {
    IdleGroup* group = new IdleGroup;
    mIdleGroups[key] = group;
    return group;
}

bool IdleManager::RemoveIdleGroup(const Symbol& key) {
    auto it = mIdleGroups.find(key);
    if (it == mIdleGroups.end()) return false;
    IdleGroup* group = it->second.get();
    mIdleGroups.erase(it);
    delete group;
    return true;
}

void IdleManager::Update() { DeleteGroups(true); }

void IdleManager::DeleteGroups(bool onlyInactive) {
    // Collected first: deleting a group may end controllers whose callbacks come back here.
    std::vector<Symbol> keys;
    for (const auto& [key, group] : mIdleGroups)
        if (!onlyInactive || !group || group->CountActiveInstances() == 0) keys.push_back(key);
    for (const Symbol& key : keys) RemoveIdleGroup(key);
}

bool CreateIdleProjectProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    for (int n = 0; n <= 10; ++n) {
        IdleSlotDefaults record;
        record.mBasePriority = kIdleProjectBasePriority;
        const std::string name = n == 0 ? std::string("Background Slot") : "Idle Slot " + std::to_string(n);
        record.mSlotFriendlyName = Symbol(name.c_str());
        set.SetKeyValue(Symbol(("Idle Defaults: " + name).c_str()), record, true);
    }
    return MergeDefaultsIntoPropertyResource(location, kIdleProjectFile, set);
}
