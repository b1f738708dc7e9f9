#include "script/LUAPropertyKeyCallback.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/BlockPool.h"
#include "resource/PropertySet.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptPropertyValues.h"
#include "script/ScriptValues.h"

namespace {

std::vector<LUAPropertyKeyCallback*>& Bound() {
    static auto* sBound = new std::vector<LUAPropertyKeyCallback*>();
    return *sBound;
}

// The callback leaving its set: while it asks the set to remove it, it matches only
// itself, so an equal callback registered earlier stays.
const LUAPropertyKeyCallback* gLeaving = nullptr;

BlockPool& Pool() {
    static auto* sPool =
        new BlockPool(false, "LUAPropertyKeyCallback", sizeof(LUAPropertyKeyCallback), 1024, 512, -2);
    return *sPool;
}

} // namespace

LUAPropertyKeyCallback::~LUAPropertyKeyCallback() { Unlink(); }

void* LUAPropertyKeyCallback::operator new(size_t size) noexcept {
    return Pool().Alloc(size, "LUAPropertyKeyCallback");
}
void LUAPropertyKeyCallback::operator delete(void* block) noexcept { Pool().Free(block); }

void LUAPropertyKeyCallback::Unlink() {
    mpPropertySet = nullptr;
    if (!mbListed) return;
    auto& bound = Bound();
    bound.erase(std::remove(bound.begin(), bound.end(), this), bound.end());
    mbListed = false;
}

void LUAPropertyKeyCallback::Bind(PropertySet* set) {
    if (!set) return;
    PropertySet::SetUnbindHook(&LUAPropertyKeyCallback::UnbindAll);
    mpPropertySet = set;
    set->mPropertyFlags |= PropertySet::eScriptKeyCallbacks;
    if (!mbListed) {
        Bound().push_back(this);
        mbListed = true;
    }
}

void LUAPropertyKeyCallback::UnbindAll(PropertySet* set) {
    if (!set) return;
    set->mPropertyFlags &= ~uint32_t(PropertySet::eScriptKeyCallbacks);
    auto& bound = Bound();
    for (LUAPropertyKeyCallback* c : bound)
        if (c->mpPropertySet == set) {
            c->mpPropertySet = nullptr;
            c->mbListed = false;
        }
    bound.erase(std::remove_if(bound.begin(), bound.end(), [](LUAPropertyKeyCallback* c) { return !c->mbListed; }),
                bound.end());
}

size_t LUAPropertyKeyCallback::GetBoundCount() { return Bound().size(); }

bool LUAPropertyKeyCallback::Equals(const FunctionBase& other) const {
    const auto* o = dynamic_cast<const LUAPropertyKeyCallback*>(&other);
    if (!o) return false;
    if (gLeaving && (gLeaving == this || gLeaving == o)) return o == this;
    return o->mKey == mKey && o->mpPropertySet == mpPropertySet && SameFunction(*o);
}

void LUAPropertyKeyCallback::Call1(void*, const MetaClassDescription*) {
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    lua_checkstack(L, 4);
    const int index = lua_gettop(L) + 1;
    if (!PushFunction(L)) return;
    ScriptPushSymbol(L, mKey);
    if (mpPropertySet) ScriptPushPropertyValue(L, mpPropertySet, mKey, true);
    else lua_pushnil(L);
    ScriptCallAsThread(L, index);
}

void LUAPropertyKeyCallback::ReleaseFunction() {
    DropReference();
    PropertySet* set = mpPropertySet;
    if (!set) return;
    const Symbol key = mKey;
    Unlink();
    // The set owns us: removing may delete this callback, so nothing of it is used after.
    const LUAPropertyKeyCallback* outer = gLeaving;
    gLeaving = this;
    set->RemoveKeyCallback(key, *this);
    gLeaving = outer;
}
