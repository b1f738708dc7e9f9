#include "script/ScriptObject.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "meta/ContainerInterface.h"
#include "meta/Meta.h"
#include "meta/MetaClass.h"
#include "meta/MetaClassDescription.h"
#include "resource/PropertySet.h"
#include "script/LuaContainer.h"
#include "script/ScriptControllerHost.h"
#include "script/ScriptDialogHost.h"
#include "script/ScriptPropertyValues.h"
#include "script/ScriptSleepHandler.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

constexpr const char* kUserdataMetaTable = "ScriptObjectUserdataMetaTable";
constexpr const char* kGarbageCollectedMetaTable = "GarbageCollectedScriptObjectMetaTable";
constexpr const char* kSymbolMetaTable = "SymbolMetaTable";
constexpr const char* kContainerMetaTable = "ContainerMetaTable";
constexpr const char* kPropertySetMetaTable = "PropertySetMetaTable";

ScriptObjectList gHeld, gThreads, gReleased;
std::map<const void*, ScriptObject*>& ObjectMap() {
    static std::map<const void*, ScriptObject*> sMap;
    return sMap;
}
std::unordered_set<const ScriptObject*>& Live() {
    static std::unordered_set<const ScriptObject*> sLive;
    return sLive;
}
// Dead thread proxies kept for the next thread start: a start then costs no proxy, thread
// data, live-set entry or list node allocation. Bounded so that a burst of callbacks leaves
// no lasting pile; a frame's callbacks rarely come to more.
constexpr size_t kMaxSpareThreads = 128;
std::vector<ScriptObject*>& SpareThreads() {
    static std::vector<ScriptObject*> sSpares;
    return sSpares;
}
std::vector<ScriptSleepHandler*>& Orphans() {
    static std::vector<ScriptSleepHandler*> sOrphans;
    return sOrphans;
}

void UnlinkFromList(ScriptObject* o) {
    const uint32_t f = o->GetFlags();
    if (f & ScriptObject::kOnHeldList) gHeld.Remove(o);
    else if (f & ScriptObject::kOnThreadList) gThreads.Remove(o);
    else if (f & ScriptObject::kOnReleasedList) gReleased.Remove(o);
    o->SetFlag(ScriptObject::kListBits, false);
}

void ForgetMapEntry(const void* object, const ScriptObject* proxy) {
    auto it = ObjectMap().find(object);
    if (it != ObjectMap().end() && it->second == proxy) ObjectMap().erase(it);
}

// --- Metamethods.

int SymbolEq(lua_State* L) {
    const Symbol a = ScriptArgToSymbol(L, 1), b = ScriptArgToSymbol(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, a == b);
    return 1;
}

int SymbolConcat(lua_State* L) {
    Symbol s = ScriptArgToSymbol(L, 1);
    size_t n = 0;
    const char* text = lua_tolstring(L, 2, &n);
    if (text) s.Concat(std::string_view(text, n));
    lua_settop(L, 0);
    ScriptPushSymbol(L, s);
    return 1;
}

int CollectProxy(lua_State* L) {
    auto** slot = static_cast<ScriptObject**>(lua_touserdata(L, 1));
    if (slot && *slot && lua_objlen(L, 1) == sizeof(ScriptObject*) && ScriptObject::IsLive(*slot)) {
        ScriptObject* o = *slot;
        *slot = nullptr;
        o->MarkCollected();
        // An engine holder still counts on it: it stays on the released list until the
        // holders are gone (DeleteCollectedScriptObjects).
        if (o->GetRefCount() <= 0) delete o;
    }
    lua_pop(L, 1);
    return 0;
}

// The record's class, for proxies of resource records.
MetaClassDescription* RecordClass(void* object, MetaClassDescription* description) {
    if (!object || description != ::GetMetaClassDescription<HandleObjectInfo>()) return nullptr;
    return static_cast<HandleObjectInfo*>(object)->GetObjectDescription();
}

void SetMethod(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
}

} // namespace

// --- ThreadData

void ThreadData::SetWaitKind(uint32_t kind) { mState = (mState & ~0x1F0u) | kind; }

void ThreadData::ClearControllerWait(ScriptObject* owner) {
    if (PlaybackController* c = mpController) {
        mpController = nullptr;
        GetScriptControllerHost().Unwatch(owner, c);
    }
    mState &= ~uint32_t(kWaitController);
}

void ThreadData::ClearDialogWait(ScriptObject* owner) {
    const int32_t dialogId = mDialogId;
    const int32_t instanceId = mDlgInstanceId;
    mDialogId = -1;
    mDlgInstanceId = -1;
    mState &= ~uint32_t(kWaitDialog);
    if (dialogId != -1) GetScriptDialogHost().UnwatchDialog(owner, dialogId);
    if (instanceId != -1) GetScriptDialogHost().UnwatchDlgInstance(owner, instanceId);
}

void ThreadData::ClearWaits(ScriptObject* owner) {
    ClearControllerWait(owner);
    if (mState & kWaitHandler) {
        if (ScriptSleepHandler* h = mpSleepHandler) {
            if (h->mbDone) {
                delete h;
            } else {
                h->Abandon();
                Orphans().push_back(h);
            }
        }
        mpSleepHandler = nullptr;
        mState &= ~uint32_t(kWaitHandler);
    }
    ClearDialogWait(owner);
    mState &= ~uint32_t(kWaitPlain);
}

// --- ScriptObject

ScriptObject::ScriptObject() {
    gHeld.PushFront(this);
    Live().insert(this);
}

ScriptObject::~ScriptObject() {
    UnlinkFromList(this);
    Live().erase(this);
    if (mKind == kKindThread && mpThreadData && mpThreadData->mCoroutineRef != -1) {
        ScriptUnref(mpThreadData->mCoroutineRef);
        mpThreadData->mCoroutineRef = -1;
    }
    if (mKind == kKindObject) SetObject(nullptr, nullptr);
    DropTable();
    ClearPayload();
}

void ScriptObject::DropTable() {
    lua_State* L = ScriptManager::GetState();
    if (mTableRef != -1 && L) {
        lua_checkstack(L, 3);
        lua_rawgeti(L, LUA_GLOBALSINDEX, mTableRef);
        if (lua_istable(L, -1)) {
            ScriptManager::PushKey(L, ScriptManager::kKeyScriptObject);
            lua_rawget(L, -2);
            // The userdata no longer reaches this proxy, whoever still holds it.
            if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(ScriptObject*))
                *static_cast<ScriptObject**>(lua_touserdata(L, -1)) = nullptr;
            lua_pop(L, 1);
            ScriptManager::PushKey(L, ScriptManager::kKeyScriptObject);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
        luaL_unref(L, LUA_GLOBALSINDEX, mTableRef);
    }
    mTableRef = -1;
}

void ScriptObject::DeleteProxyOf(const void* object) {
    auto it = object ? ObjectMap().find(object) : ObjectMap().end();
    if (it == ObjectMap().end()) return;
    ScriptObject* proxy = it->second;
    if (proxy->mRefCount <= 0) {
        delete proxy;
        return;
    }
    // An engine holder still counts on it: detached and cut loose from its table now, it
    // waits on the released list, as a collected proxy does, until the last holder is gone.
    proxy->SetObject(nullptr, nullptr);
    proxy->DropTable();
    proxy->mFlags |= kReleased;
    proxy->UpdateListMembership();
    proxy->MarkCollected();
}

ScriptObject* ScriptObject::Lookup(const void* object) {
    if (!object) return nullptr;
    auto it = ObjectMap().find(object);
    return it == ObjectMap().end() ? nullptr : it->second->AdjustRefCount(1);
}

Ptr<ScriptObject> ScriptObject::Find(const void* object) {
    if (!object) return nullptr;
    auto it = ObjectMap().find(object);
    return it == ObjectMap().end() ? nullptr : Ptr<ScriptObject>(it->second);
}

Ptr<ScriptObject> ScriptObject::Create(void* object, MetaClassDescription* description) {
    Ptr<ScriptObject> proxy(new ScriptObject);
    if (object) proxy->SetObject(object, description);
    return proxy;
}

Ptr<ScriptObject> ScriptObject::FindOrCreate(void* object, MetaClassDescription* description) {
    Ptr<ScriptObject> proxy = Find(object);
    return proxy ? proxy : Create(object, description);
}

Ptr<ScriptObject> ScriptObject::CreateThread() {
    std::vector<ScriptObject*>& spares = SpareThreads();
    if (spares.empty()) {
        Ptr<ScriptObject> proxy = Create(nullptr, nullptr);
        proxy->SetKind(kKindThread);
        return proxy;
    }
    ScriptObject* proxy = spares.back();
    spares.pop_back();
    *proxy->mpThreadData = ThreadData();
    proxy->UpdateListMembership();
    return Ptr<ScriptObject>(proxy);
}

bool ScriptObject::RecycleDeadThread(ScriptObject* t) {
    std::vector<ScriptObject*>& spares = SpareThreads();
    // A released or collected proxy is still reached by its userdata; a weak pointer
    // would see the next thread in it.
    if (!t || t->mKind != kKindThread || !t->mpThreadData || t->mRefCount > 0 || t->mTableRef != -1 ||
        (t->mFlags & (kReleased | kCollected)) || t->mpWeakPointerSlot || spares.size() >= kMaxSpareThreads)
        return false;
    ThreadData* d = t->mpThreadData;
    if (!(d->mState & ThreadData::kDead) || d->mCoroutineRef != -1) return false;
    d->ClearWaits(t);
    UnlinkFromList(t);
    // A kept proxy stays in the live set: it is a proxy, just on no list, and a stale
    // pointer to it reads a dead thread until it is reused.
    t->mFlags = 0;
    t->mRefCount = 0;
    spares.push_back(t);
    return true;
}

void ScriptObject::DeleteSpareThreads() {
    std::vector<ScriptObject*> spares;
    spares.swap(SpareThreads());
    for (ScriptObject* t : spares) delete t;
}

int ScriptObject::GetSpareThreadCount() { return int(SpareThreads().size()); }

bool ScriptObject::IsLive(const ScriptObject* pointer) { return pointer && Live().count(pointer) != 0; }

ScriptObject* ScriptObject::AdjustRefCount(int delta) {
    mRefCount += delta;
    return this;
}

void PtrModifyRefCount(ScriptObject* object, int delta) { object->AdjustRefCount(delta); }

void ScriptObject::SetKind(int32_t kind) {
    if (kind == mKind) return;
    ClearPayload();
    if (kind == kKindThread) mpThreadData = new ThreadData;
    mKind = kind;
    UpdateListMembership();
}

void ScriptObject::ClearPayload() {
    if (mKind == kKindObject) {
        if (mpObject && mpDescription)
            Meta::PerformOperation(mpObject, mpDescription, nullptr, MetaOperation_ScriptUnlock, nullptr);
        if (mpObject) ForgetMapEntry(mpObject, this);
        mpObject = nullptr;
        mpDescription = nullptr;
        mhLock.Clear();
    } else if (mKind == kKindSymbol) {
        mSymbol = Symbol();
    } else if (mKind == kKindThread && mpThreadData) {
        // The handler is not deleted here: clearing the waits first decides its fate. A
        // controller or a dialog must not keep a wake bound to a proxy that is going.
        mpThreadData->ClearControllerWait(this);
        mpThreadData->ClearDialogWait(this);
        delete mpThreadData;
        mpThreadData = nullptr;
    }
}

void ScriptObject::SetHandleLock(const Handle<PropertySet>& handle) {
    if (mKind == kKindObject) mhLock = handle;
}

void ScriptObject::SetObject(void* object, MetaClassDescription* description) {
    if (mKind == kKindObject && mpObject) {
        if (mpDescription)
            Meta::PerformOperation(mpObject, mpDescription, nullptr, MetaOperation_ScriptUnlock, nullptr);
        ForgetMapEntry(mpObject, this);
    }
    if (mKind != kKindObject) {
        ClearPayload();
        mKind = kKindObject;
        UpdateListMembership();
    }
    mpObject = object;
    mpDescription = object ? description : nullptr;
    if (object) {
        if (description) Meta::PerformOperation(object, description, nullptr, MetaOperation_ScriptLock, nullptr);
        if (!(mFlags & kReleased)) ObjectMap()[object] = this;
    }
}

void ScriptObject::SetSymbol(Symbol symbol) {
    SetKind(kKindSymbol);
    mSymbol = symbol;
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    Push(L, true);
    if (ScriptPushMetaTable(L, kSymbolMetaTable)) lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

void ScriptObject::CreateTable() {
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    if (mTableRef != -1) {
        luaL_unref(L, LUA_GLOBALSINDEX, mTableRef);
        mTableRef = -1;
    }
    lua_checkstack(L, 10);
    lua_createtable(L, 0, 0);
    ScriptManager::PushKey(L, ScriptManager::kKeyScriptObject);
    auto** slot = static_cast<ScriptObject**>(lua_newuserdata(L, sizeof(ScriptObject*)));
    *slot = this;
    if (ScriptPushMetaTable(L, kUserdataMetaTable)) lua_setmetatable(L, -2);
    lua_rawset(L, -3);
    if (mKind == kKindObject && mpDescription && mpDescription == ::GetMetaClassDescription<ContainerInterface>()) {
        if (ScriptPushMetaTable(L, kContainerMetaTable)) lua_setmetatable(L, -2);
    } else if (mKind == kKindObject && RecordClass(mpObject, mpDescription) == ::GetMetaClassDescription<PropertySet>()) {
        if (ScriptPushMetaTable(L, kPropertySetMetaTable)) lua_setmetatable(L, -2);
    }
    mTableRef = luaL_ref(L, LUA_GLOBALSINDEX);
}

int ScriptObject::Push(lua_State* L, bool keepOwnership) {
    lua_State* main = ScriptManager::GetState();
    if (!main || !L) return 0;
    if (mTableRef == -1) CreateTable();
    lua_checkstack(main, 1);
    lua_rawgeti(main, LUA_GLOBALSINDEX, mTableRef);
    if (L != main) {
        lua_checkstack(L, 2);
        lua_xmove(main, L, 1);
    }
    if (!keepOwnership && mKind == kKindObject && mTableRef != -1 && mpObject && mpDescription &&
        (mpDescription->mFlags & MetaFlag_ScriptGcOwned))
        ReleaseToGarbageCollector(L, true);
    return lua_gettop(L);
}

void ScriptObject::ReleaseToGarbageCollector(lua_State* L, bool tableOnTop) {
    if (mFlags & kReleased) {
        UpdateListMembership();
        return;
    }
    lua_State* main = ScriptManager::GetState();
    if (mTableRef != -1 && L && main) {
        bool pushed = false;
        if (!tableOnTop) {
            Push(L, true);
            pushed = true;
        }
        const int t = lua_gettop(L);
        ScriptManager::PushKey(L, ScriptManager::kKeyScriptObject);
        lua_rawget(L, t);
        if (lua_type(L, -1) == LUA_TUSERDATA && ScriptPushMetaTable(L, kGarbageCollectedMetaTable))
            lua_setmetatable(L, -2);
        lua_pop(L, pushed ? 2 : 1);
    }
    mFlags |= kReleased;
    if (mKind == kKindObject && mpObject) ForgetMapEntry(mpObject, this);
    UpdateListMembership();
    if (mTableRef != -1 && main) luaL_unref(main, LUA_GLOBALSINDEX, mTableRef);
    mTableRef = -1;
}

void ScriptObject::UpdateListMembership() {
    if (mFlags & kReleased) {
        if (!(mFlags & kOnReleasedList)) {
            UnlinkFromList(this);
            gReleased.PushFront(this);
            mFlags |= kOnReleasedList;
        }
        return;
    }
    if (mKind == kKindObject && !(mFlags & kOnHeldList)) {
        UnlinkFromList(this);
        gHeld.PushFront(this);
        mFlags |= kOnHeldList;
    } else if (mKind == kKindThread && !(mFlags & kOnThreadList)) {
        UnlinkFromList(this);
        gThreads.PushFront(this);
        mFlags |= kOnThreadList;
    }
}

String ScriptObject::GetTypeName() const {
    if (mKind == kKindThread) {
        const uint32_t s = mpThreadData ? mpThreadData->mState : 0;
        if (s & ThreadData::kDead) return "Dead Thread";
        if (s & ThreadData::kExecuting) return "Executing Thread";
        if (s & ThreadData::kSleeping) return "Sleeping Thread";
        return String();
    }
    if (mKind == kKindSymbol) return "Symbol";
    if (!mpDescription) return String();
    if (mpDescription == ::GetMetaClassDescription<HandleObjectInfo>()) {
        MetaClassDescription* recordClass = RecordClass(mpObject, mpDescription);
        return "Handle<" + (recordClass ? recordClass->GetTypeName() : String()) + ">";
    }
    return mpDescription->GetTypeName();
}

String ScriptObject::GetObjectName() const {
    String name;
    if (mpObject && mpDescription)
        Meta::PerformOperation(mpObject, mpDescription, nullptr, MetaOperation_GetObjectName, &name);
    return name.empty() ? String("K3 Object") : name;
}

void ScriptObject::MarkCollected() { mFlags = (mFlags & ~uint32_t(kReleased)) | kCollected; }

void ScriptObject::SetThreadState(uint32_t state) {
    if (!mpThreadData) return;
    if (state == ThreadData::kExecuting || state == ThreadData::kDead) mpThreadData->ClearWaits(this);
    mpThreadData->mState = (mpThreadData->mState & ~uint32_t(ThreadData::kStateMask)) | state;
}

void ScriptObject::OnControllerDone(PlaybackController*) { ScriptThreadWake(this, 0); }

void ScriptObject::WaitForDialog(int32_t dialogId) {
    if (!mpThreadData) return;
    mpThreadData->ClearDialogWait(this);
    mpThreadData->mState = (mpThreadData->mState & ~0x170u) | ThreadData::kWaitDialog;
    mpThreadData->mDialogId = dialogId;
    GetScriptDialogHost().WatchDialog(this, dialogId);
}

void ScriptObject::WaitForDlgInstance(int32_t instanceId) {
    if (!mpThreadData) return;
    mpThreadData->ClearDialogWait(this);
    mpThreadData->mState = (mpThreadData->mState & ~0x170u) | ThreadData::kWaitDialog;
    mpThreadData->mDlgInstanceId = instanceId;
    GetScriptDialogHost().WatchDlgInstance(this, instanceId);
}

void ScriptObject::OnDialogDone(int32_t) { ScriptThreadWake(this, 0); }

void ScriptObject::OnDlgInstanceDone(int32_t) { ScriptThreadWake(this, 0); }

uint32_t ScriptObject::GetThreadState() const {
    return mpThreadData ? mpThreadData->mState & ThreadData::kStateMask : 0;
}

void ScriptObject::WaitForTime(float seconds) {
    if (!mpThreadData) return;
    mpThreadData->mState = (mpThreadData->mState & ~0x1D0u) | ThreadData::kWaitTimed;
    mpThreadData->mWaitTime = seconds;
}

void ScriptObject::WaitOnHandler(ScriptSleepHandler* handler) {
    if (!mpThreadData) {
        delete handler;
        return;
    }
    mpThreadData->mState = (mpThreadData->mState & ~0xF0u) | ThreadData::kWaitHandler;
    mpThreadData->mpSleepHandler = handler;
}

ScriptObjectList& GetHeldScriptObjects() { return gHeld; }
ScriptObjectList& GetScriptThreadList() { return gThreads; }
ScriptObjectList& GetReleasedScriptObjects() { return gReleased; }

ScriptObject* ScriptProxyObject(lua_State* L, int index) {
    if (!L || !ScriptManager::GetState() || !lua_istable(L, index)) return nullptr;
    if (index < 0) index = lua_gettop(L) + index + 1;
    lua_checkstack(L, 4);
    ScriptManager::PushKey(L, ScriptManager::kKeyScriptObject);
    lua_rawget(L, index);
    ScriptObject* result = nullptr;
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(ScriptObject*) && lua_getmetatable(L, -1)) {
        bool ours = false;
        for (const char* name : {kUserdataMetaTable, kGarbageCollectedMetaTable}) {
            if (!ScriptPushMetaTable(L, name)) continue;
            ours = ours || lua_rawequal(L, -1, -2);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        ScriptObject* p = *static_cast<ScriptObject**>(lua_touserdata(L, -1));
        if (ours && ScriptObject::IsLive(p)) result = p;
    }
    lua_pop(L, 1);
    return result;
}

void PollOrphanedSleepHandlers() {
    std::vector<ScriptSleepHandler*>& orphans = Orphans();
    for (size_t i = 0; i < orphans.size();) {
        ScriptSleepHandler* h = orphans[i];
        h->Poll();
        if (h->mbDone) {
            delete h;
            orphans.erase(orphans.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

int GetOrphanedSleepHandlerCount() { return int(Orphans().size()); }

void DestroyAllScriptObjects() {
    ScriptObject::DeleteSpareThreads();
    while (ScriptObject* o = gHeld.GetTail()) delete o;
    lua_State* L = ScriptManager::GetState();
    while (ScriptObject* t = gThreads.GetTail()) {
        t->SetThreadState(ThreadData::kDead);
        if (ThreadData* d = t->GetThreadData()) {
            if (d->mCoroutineRef != -1) ScriptUnref(d->mCoroutineRef);
            d->mCoroutineRef = -1;
            d->ClearWaits(t);
        }
        if (t->GetTableRef() != -1 && L) t->ReleaseToGarbageCollector(L, false);
        else delete t;
    }
}

void DeleteCollectedScriptObjects() {
    for (ScriptObject* o = gReleased.GetTail(); o;) {
        ScriptObject* newer = ScriptObjectList::Prev(o);
        if ((o->GetFlags() & ScriptObject::kCollected) && o->GetRefCount() <= 0) delete o;
        o = newer;
    }
}

void DeleteReleasedScriptObjects() {
    while (ScriptObject* o = gReleased.GetTail()) delete o;
}

void FillScriptMetaTable(lua_State* L, ScriptManager::MetaTable which) {
    switch (which) {
    case ScriptManager::kMetaPropertySet:
        SetMethod(L, "__index", &ScriptPropertySetIndex);
        SetMethod(L, "__newindex", &ScriptPropertySetNewIndex);
        break;
    case ScriptManager::kMetaSymbol:
        SetMethod(L, "__eq", &SymbolEq);
        SetMethod(L, "__concat", &SymbolConcat);
        break;
    case ScriptManager::kMetaGarbageCollected:
        SetMethod(L, "__gc", &CollectProxy);
        ProtectScriptMetaTable(L);
        break;
    case ScriptManager::kMetaContainer:
        FillContainerMetaTable(L);
        break;
    case ScriptManager::kMetaContainerIterator:
        FillContainerIteratorMetaTable(L);
        break;
    default:
        break;
    }
}

void CreateScriptObjectUserdataMetaTable(lua_State* L) {
    luaL_newmetatable(L, kUserdataMetaTable);
    ProtectScriptMetaTable(L);
    lua_pop(L, 1);
}
