#pragma once
// ScriptRegistryRef: a small counted handle on any Lua value, for engine code that must
// keep a script value alive. Copies share one slot of a process-wide slot table (entry 0
// heads the free list; a used entry holds its count; a free entry the negated index of
// the next free one, 0 ending the list); the values live in one table of the Lua
// registry, made by the script manager with each state. A slot freed by its last holder
// is the next one taken. A value stored in an old state reads as nil in the next one.
// Main thread only.
#include <cstdint>

#include "core/String.h"

struct lua_State;

class ScriptRegistryRef {
public:
    ScriptRegistryRef() = default;
    ScriptRegistryRef(const ScriptRegistryRef& other);
    ScriptRegistryRef& operator=(const ScriptRegistryRef& other);
    ~ScriptRegistryRef() { Release(); }

    // Holds the value at index of L (nil, no state or no table: empty). Any value held
    // before is released.
    void SetFromStack(lua_State* L, int index);
    // Holds the value at index only when it is a function; else empty.
    void SetFunctionFromStack(lua_State* L, int index);
    // Holds the current value of the global name only when it is a function; else empty.
    void SetFunctionName(const String& name);
    // Pushes the held value, nil when empty. Answers L's new top.
    int Push(lua_State* L) const;
    bool IsNil() const { return mSlot == 0; }
    uint32_t GetSlot() const { return mSlot; }
    // Count - 1; at 0 the slot is freed and its table entry set to nil. Empty afterwards.
    void Release();

    // --- For the script manager.
    // Makes the value table of a new state (as many array slots as the slot table has).
    static void CreateTable(lua_State* L);
    // Drops the value table (state shutdown). Slots stay with their holders.
    static void ReleaseTable(lua_State* L);
    // Sets every used slot's value to nil; the holders keep their (now nil) slots.
    static void ReleaseAll();
    // Slot table entries (entry 0 included) and the count of a slot (0: free or out of range).
    static uint32_t GetSlotTableSize();
    static int32_t GetSlotCount(uint32_t slot);

private:
    void AddReference();

    uint32_t mSlot = 0;
};
