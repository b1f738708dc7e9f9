#pragma once
// Idle groups and their registry. A group holds one IdleInstance per idle slot (1 the
// background slot, 2 to 11 idle slots 1 to 10), each reading its slot's defaults from
// "project_idle.prop". The IdleManager hands out the group of a key, creating it on
// request, and once per frame deletes every group in which no instance is active.
// Main thread only.
#include <cstdint>

#include "chore/IdleInstance.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "meta/Map.h"

class ResourceConcreteLocation;

class IdleGroup {
public:
    IdleGroup() = default;
    IdleGroup(const IdleGroup&) = delete;
    IdleGroup& operator=(const IdleGroup&) = delete;
    // Deletes every instance.
    ~IdleGroup();

    int CountActiveInstances() const;
    // The slot's instance, made on first request with a copy of the slot's defaults as they
    // are then (none when the file has no such record of that type).
    IdleInstance* GetIdleInstance(int slot);
    // The slot's instance, or null.
    IdleInstance* FindIdleInstance(int slot) const;
    // Deletes the slot's instance; false when the slot has none.
    bool RemoveIdleInstance(int slot);
    void RemoveAllIdleInstances();
    // Ends every instance with the given transition (1 and -1.0 inherit the configured ones).
    void EndAll(int32_t style, float time);

    Map<int, Ptr<IdleInstance>> mIdleInstances; // owned
    Map<int, IdleSlotDefaults> mSlotDefaults;   // the copies the instances read
};

class IdleManager : public Periodic {
public:
    IdleManager() = default;
    IdleManager(const IdleManager&) = delete;
    IdleManager& operator=(const IdleManager&) = delete;
    // Deletes every group.
    ~IdleManager() override;

    // The one manager of the process.
    static IdleManager& Get();

    // The key's group; with create a new empty one when there is none, else null.
    IdleGroup* GetIdleGroup(const Symbol& key, bool create);
    IdleGroup* CreateIdleGroup(const Symbol& key);
    // false when the key has no group; else deletes it.
    bool RemoveIdleGroup(const Symbol& key);
    // Deletes every group without an active instance.
    void Update() override;

    Map<Symbol, Ptr<IdleGroup>> mIdleGroups; // owned

private:
    void DeleteGroups(bool onlyInactive);
};

// Merges the eleven slot records (base priority -998, names "Background Slot" and
// "Idle Slot 1" to "Idle Slot 10") into "project_idle.prop" of location.
bool CreateIdleProjectProperties(const Ptr<ResourceConcreteLocation>& location);
