#include "script/LUAFunction.h"

#include <iterator>
#include <map>
#include <typeinfo>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/BlockPool.h"
#include "core/ScriptCallbackMaker.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// Live functions by creation serial: a release may delete others, so ReleaseAll finds
// its next one by serial instead of holding pointers.
std::map<uint64_t, LUAFunction*>& LiveFunctions() {
    static auto* sLive = new std::map<uint64_t, LUAFunction*>();
    return *sLive;
}
uint64_t gNextSerial = 1;
bool gReleasingAll = false;
LUAFunction* gReleasingCurrent = nullptr;

BlockPool& Pool() {
    static auto* sPool = new BlockPool(false, "LUAFunction", sizeof(LUAFunction), 512, 32, -2);
    return *sPool;
}

} // namespace

void LUAFunction::BuildMetaClass(MetaClassDescription&) {}

LUAFunction::LUAFunction() : mSerial(gNextSerial++) { LiveFunctions().emplace(mSerial, this); }

LUAFunction::LUAFunction(const String& name) : LUAFunction() { SetFunctionName(name); }

LUAFunction::LUAFunction(lua_State* L, int index) : LUAFunction() { SetFunctionFromStack(L, index); }

LUAFunction::~LUAFunction() {
    DropReference();
    LiveFunctions().erase(mSerial);
    if (gReleasingCurrent == this) gReleasingCurrent = nullptr;
}

void* LUAFunction::operator new(size_t size) noexcept { return Pool().Alloc(size, "LUAFunction"); }
void LUAFunction::operator delete(void* block) noexcept { Pool().Free(block); }

void LUAFunction::PushValue(lua_State* L) const {
    if (mReference != -1) lua_rawgeti(L, LUA_GLOBALSINDEX, mReference);
    else if (mName.empty() || !ScriptPushNamePath(L, mName)) lua_pushnil(L);
}

bool LUAFunction::PushFunction(lua_State* L) const {
    if (mReference == -1 && mName.empty()) return false;
    lua_checkstack(L, 2);
    PushValue(L);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    if (mReference == -1)
        ReportScriptError("callback " + ScriptQuotedName(mName) + ": no script function of that name");
    return false;
}

bool LUAFunction::SameFunction(const LUAFunction& o) const {
    if (mReference != -1 && o.mReference == mReference) return true;
    // The same name (or both empty); two names that find nothing are not alike.
    if (mReference == -1 && o.mReference == -1 && mName == o.mName) return true;
    lua_State* L = ScriptManager::GetState();
    if (!L) return false;
    lua_checkstack(L, 2);
    PushValue(L);
    o.PushValue(L);
    const bool same = !lua_isnil(L, -1) && !lua_isnil(L, -2) && lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

bool LUAFunction::Equals(const FunctionBase& other) const {
    // Only a plain LUAFunction: a key callback with the same function watches a key, and
    // must not match (or be removed for) one that does not.
    return typeid(other) == typeid(LUAFunction) && SameFunction(static_cast<const LUAFunction&>(other));
}

const MetaClassDescription* LUAFunction::GetArg1Description() const { return ::GetMetaClassDescription<LUAFunction>(); }

void LUAFunction::Call1(void* value, const MetaClassDescription* description) {
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    lua_checkstack(L, 3);
    const int index = lua_gettop(L) + 1;
    if (!PushFunction(L)) return;
    ScriptPushValue(L, value, const_cast<MetaClassDescription*>(description));
    ScriptCallAsThread(L, index);
}

void LUAFunction::SetFunctionFromStack(lua_State* L, int index) {
    ReleaseFunction();
    lua_State* main = ScriptManager::GetState();
    if (!main || !L) return;
    lua_checkstack(L, 1);
    lua_pushvalue(L, index);
    if (L != main) ScriptMoveValues(L, main, 1);
    mReference = luaL_ref(main, LUA_GLOBALSINDEX); // nil gives -1
}

void LUAFunction::SetFunctionName(const String& name) {
    ReleaseFunction();
    mName = name;
}

void LUAFunction::DropReference() {
    if (mReference != -1) ScriptUnref(mReference);
    mReference = -1;
    mName.clear();
}

void LUAFunction::ReleaseFunction() { DropReference(); }

void LUAFunction::ReleaseAll() {
    auto& live = LiveFunctions();
    gReleasingAll = true;
    for (uint64_t next = 0;;) {
        auto it = live.lower_bound(next);
        if (it == live.end()) break;
        next = it->first + 1;
        gReleasingCurrent = it->second;
        gReleasingCurrent->ReleaseFunction();
    }
    gReleasingCurrent = nullptr;
    gReleasingAll = false;
}

bool LUAFunction::IsReleasingAll() { return gReleasingAll; }
LUAFunction* LUAFunction::GetReleasingCurrent() { return gReleasingCurrent; }
size_t LUAFunction::GetLiveCount() { return LiveFunctions().size(); }

namespace {

class LuaCallbackMaker : public ScriptCallbackMaker {
public:
    FunctionBase* MakeNamed(const String& name) override { return new LUAFunction(name); }
    FunctionBase* MakeFromStack(int stackIndex) override {
        return new LUAFunction(ScriptManager::GetState(), stackIndex);
    }
};

} // namespace

void InstallScriptCallbackMaker() {
    static LuaCallbackMaker sMaker;
    SetScriptCallbackMaker(&sMaker);
}
