#include "script/ScriptRegistryRef.h"

#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"
#include "script/ScriptValues.h"

namespace {

struct Slots {
    std::vector<int32_t> mEntries{0}; // entry 0: negated first free index, 0 for none
    int mTableRef = LUA_NOREF;        // registry reference of the current state's table
};

Slots& S() {
    static auto* sSlots = new Slots();
    return *sSlots;
}

bool IsUsed(uint32_t slot) { return slot != 0 && slot < S().mEntries.size() && S().mEntries[slot] > 0; }

// A free slot (the front of the free list) or a new one, counted once.
uint32_t TakeSlot() {
    std::vector<int32_t>& e = S().mEntries;
    uint32_t slot = uint32_t(-e[0]);
    if (slot != 0) {
        e[0] = e[slot];
    } else {
        slot = uint32_t(e.size());
        e.push_back(0);
    }
    e[slot] = 1;
    return slot;
}

// Sets the table entry of slot to the value on top of L (popped); nothing without a table.
void StoreTop(lua_State* L, uint32_t slot) {
    lua_State* main = ScriptManager::GetState();
    if (!main || S().mTableRef == LUA_NOREF || S().mTableRef == LUA_REFNIL) {
        lua_pop(L, 1);
        return;
    }
    if (L != main) ScriptMoveValues(L, main, 1);
    lua_checkstack(main, 2);
    lua_rawgeti(main, LUA_REGISTRYINDEX, S().mTableRef);
    lua_insert(main, -2);
    lua_rawseti(main, -2, int(slot));
    lua_pop(main, 1);
}

bool HasTable() { return ScriptManager::GetState() && S().mTableRef != LUA_NOREF && S().mTableRef != LUA_REFNIL; }

} // namespace

ScriptRegistryRef::ScriptRegistryRef(const ScriptRegistryRef& other) : mSlot(other.mSlot) { AddReference(); }

ScriptRegistryRef& ScriptRegistryRef::operator=(const ScriptRegistryRef& other) {
    const uint32_t slot = other.mSlot;
    if (IsUsed(slot)) ++S().mEntries[slot];
    Release();
    mSlot = IsUsed(slot) ? slot : 0;
    return *this;
}

void ScriptRegistryRef::AddReference() {
    if (IsUsed(mSlot)) ++S().mEntries[mSlot];
    else mSlot = 0;
}

void ScriptRegistryRef::Release() {
    const uint32_t slot = mSlot;
    mSlot = 0;
    if (!IsUsed(slot)) return;
    std::vector<int32_t>& e = S().mEntries;
    if (--e[slot] > 0) return;
    e[slot] = e[0];
    e[0] = -int32_t(slot);
    if (lua_State* L = ScriptManager::GetState(); L && HasTable()) {
        lua_checkstack(L, 1);
        lua_pushnil(L);
        StoreTop(L, slot);
    }
}

void ScriptRegistryRef::SetFromStack(lua_State* L, int index) {
    Release();
    if (!L || !HasTable() || lua_isnoneornil(L, index)) return;
    lua_checkstack(L, 1);
    lua_pushvalue(L, index);
    mSlot = TakeSlot();
    StoreTop(L, mSlot);
}

void ScriptRegistryRef::SetFunctionFromStack(lua_State* L, int index) {
    if (L && lua_isfunction(L, index)) SetFromStack(L, index);
    else Release();
}

void ScriptRegistryRef::SetFunctionName(const String& name) {
    lua_State* L = ScriptManager::GetState();
    if (!L || name.empty()) {
        Release();
        return;
    }
    lua_checkstack(L, 1);
    ScriptGetGlobal(L, name.c_str());
    SetFunctionFromStack(L, -1);
    lua_pop(L, 1);
}

int ScriptRegistryRef::Push(lua_State* L) const {
    if (!L) return 0;
    lua_checkstack(L, 2);
    lua_State* main = ScriptManager::GetState();
    if (!IsUsed(mSlot) || !HasTable()) {
        lua_pushnil(L);
        return lua_gettop(L);
    }
    lua_checkstack(main, 2);
    lua_rawgeti(main, LUA_REGISTRYINDEX, S().mTableRef);
    lua_rawgeti(main, -1, int(mSlot));
    lua_remove(main, -2);
    if (L != main) ScriptMoveValues(main, L, 1);
    return lua_gettop(L);
}

void ScriptRegistryRef::CreateTable(lua_State* L) {
    if (!L) return;
    lua_checkstack(L, 1);
    lua_createtable(L, int(S().mEntries.size()), 0);
    S().mTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

void ScriptRegistryRef::ReleaseTable(lua_State* L) {
    if (L && S().mTableRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, S().mTableRef);
    S().mTableRef = LUA_NOREF;
}

void ScriptRegistryRef::ReleaseAll() {
    lua_State* L = ScriptManager::GetState();
    if (!L || !HasTable()) return;
    const std::vector<int32_t>& e = S().mEntries;
    for (uint32_t slot = 1; slot < e.size(); ++slot)
        if (e[slot] > 0) {
            lua_checkstack(L, 1);
            lua_pushnil(L);
            StoreTop(L, slot);
        }
}

uint32_t ScriptRegistryRef::GetSlotTableSize() { return uint32_t(S().mEntries.size()); }

int32_t ScriptRegistryRef::GetSlotCount(uint32_t slot) { return IsUsed(slot) ? S().mEntries[slot] : 0; }
