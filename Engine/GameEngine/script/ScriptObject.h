#pragma once
// ScriptObject: the engine-side proxy of anything handed to scripts: an engine object or
// resource record (kind 1), a Symbol (kind 2) or a script thread (kind 3). It owns a Lua
// table (the proxy table) whose field "__ScriptObject" holds a userdata pointing back at
// it. One proxy per engine object, found through a global map. A proxy is held (the
// engine owns its table), on the thread list (kind 3), or released (only scripts keep
// the table; the collector's __gc deletes the proxy). Ptr<ScriptObject> counts holders;
// the count never deletes the proxy by itself. Main thread only.
#include <cstdint>
#include <type_traits>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/WeakPointerID.h"
#include "meta/MethodImplBase.h"
#include "resource/Handle.h"
#include "script/ScriptManager.h"

struct lua_State;
class MetaClassDescription;
class PlaybackController;
class PropertySet;
class ScriptObject;
class ScriptSleepHandler;

// The record of a script thread.
struct ThreadData {
    enum : uint32_t {
        kExecuting = 0x1, kSleeping = 0x2, kDead = 0x4, kStateMask = 0x7,
        kWaitPlain = 0x10, kWaitTimed = 0x20, kWaitController = 0x40, kWaitDialog = 0x80,
        kWaitHandler = 0x100,
    };

    uint32_t mState = 0;
    int32_t mSleepCount = 0;
    int32_t mCoroutineRef = -1;
    float mWaitTime = 0.0f;
    // The dialog graph instance or the dialog waited on (-1 none; the wake is registered
    // through ScriptDialogHost).
    int32_t mDlgInstanceId = -1;
    int32_t mDialogId = -1;
    ScriptSleepHandler* mpSleepHandler = nullptr;
    // The controller waited on (one reference held through ScriptControllerHost).
    PlaybackController* mpController = nullptr;

    // Clears the wait-kind bits 0x1F0 and sets kind.
    void SetWaitKind(uint32_t kind);
    // Ends every wait that is set except the timed one, owner being the thread's proxy:
    // the controller wait removes owner's wake from the controller and gives the
    // controller back; a handler that is done is deleted, a busy one abandoned (polled
    // until done, then deleted); a dialog wait removes owner's wake from the instance
    // when it still exists.
    void ClearWaits(ScriptObject* owner);
    // The controller wait alone.
    void ClearControllerWait(ScriptObject* owner);
    // The dialog wait alone.
    void ClearDialogWait(ScriptObject* owner);
};

class ScriptObject : public WeakPointerID, public ListNode<ScriptObject, 0> {
public:
    enum Kind : int32_t { kKindObject = 1, kKindSymbol = 2, kKindThread = 3 };
    enum Flag : uint32_t {
        kReleased = 0x1, kCollected = 0x2, kSleepNotAllowed = 0x100,
        kOnHeldList = 0x200, kOnThreadList = 0x400, kOnReleasedList = 0x800,
        kListBits = kOnHeldList | kOnThreadList | kOnReleasedList,
    };

    // A kind-1 proxy of nothing, at the head of the held list.
    ScriptObject();
    // Leaves its list, detaches from its object, removes the table's "__ScriptObject"
    // field (so the table reaches no proxy any more) and drops the table reference.
    virtual ~ScriptObject();
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    // The proxy of object with one more reference (the caller's), or null.
    static ScriptObject* Lookup(const void* object);
    static Ptr<ScriptObject> Find(const void* object);
    // A new proxy given object (null: an empty proxy, which a thread start turns into a
    // thread).
    static Ptr<ScriptObject> Create(void* object, MetaClassDescription* description);
    static Ptr<ScriptObject> FindOrCreate(void* object, MetaClassDescription* description);
    // The object dies, and its proxy with it: the table no longer reaches a proxy (a script
    // keeping it sees no object) and the engine lets go of the table. A proxy that engine
    // holders still count on is detached now and deleted once they let go
    // (DeleteCollectedScriptObjects).
    static void DeleteProxyOf(const void* object);
    // A thread proxy (kind 3, state 0, on the thread list) for a thread start: a kept dead
    // one when there is one, else a new proxy.
    static Ptr<ScriptObject> CreateThread();
    // Keeps a dead thread proxy that nothing reaches any more (no holder, no table, no weak
    // pointer, no coroutine) for the next CreateThread instead of deleting it; false (and
    // left alone) when it does not qualify or enough are kept already.
    static bool RecycleDeadThread(ScriptObject* thread);
    // Shutdown: the kept thread proxies are deleted.
    static void DeleteSpareThreads();
    static int GetSpareThreadCount();
    // Whether pointer is a live proxy (proxy userdata are checked against this).
    static bool IsLive(const ScriptObject* pointer);

    ScriptObject* AdjustRefCount(int delta);
    int32_t GetRefCount() const { return mRefCount; }
    int32_t GetKind() const { return mKind; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlag(uint32_t flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
    int32_t GetTableRef() const { return mTableRef; }
    void* GetObject() const { return mpObject; }
    MetaClassDescription* GetDescription() const { return mpDescription; }
    Symbol GetSymbol() const { return mSymbol; }
    ThreadData* GetThreadData() const { return mpThreadData; }
    // The resource record (null when none) that a proxy of an object living inside a
    // resource keeps locked, so the resource stays loaded while scripts hold the proxy.
    HandleObjectInfo* GetLockedRecord() const { return mhLock.GetHandleObjectInfo(); }
    // Kind 1 only: locks handle's record instead of the one held (empty: none).
    void SetHandleLock(const Handle<PropertySet>& handle);

    // Changing the kind clears the old payload; kind 3 makes a ThreadData.
    void SetKind(int32_t kind);
    // Kind 1: the object is script-unlocked and the locked record unlocked once.
    void ClearPayload();
    // Detaches from the old object (script-unlocked, removed from the map) and attaches
    // to object (script-locked, entered in the map). (null, null) detaches.
    void SetObject(void* object, MetaClassDescription* description);
    // Kind 2 with symbol; the table gets "SymbolMetaTable".
    void SetSymbol(Symbol symbol);
    // A new proxy table on the main state, referenced from its globals table; a proxy of
    // a property set's resource record gets "PropertySetMetaTable".
    void CreateTable();
    // Pushes the table on L (made when missing). Unless keepOwnership, a kind-1 proxy of a
    // type whose proxies scripts own (flag 0x800) is released to the collector. Answers
    // L's new top.
    int Push(lua_State* L, bool keepOwnership);
    // Hands the table to the Lua collector; from then only scripts keep it alive.
    void ReleaseToGarbageCollector(lua_State* L, bool tableOnTop);
    void UpdateListMembership();
    // "Dead Thread", "Executing Thread", "Sleeping Thread", "Symbol", the object type's
    // name ("Handle<T>" for a resource record), or empty.
    String GetTypeName() const;
    // The object's display name (GetObjectName, else "K3 Object"); empty without object.
    String GetObjectName() const;
    void MarkCollected();

    // --- Threads.
    // 1 executing, 2 sleeping or 4 dead; executing and dead clear the waits first.
    void SetThreadState(uint32_t state);
    uint32_t GetThreadState() const;
    void WaitForTime(float seconds);
    // The wake callback of a controller wait: wakes this thread with no results.
    void OnControllerDone(PlaybackController* controller);
    // The thread owns handler from now on.
    void WaitOnHandler(ScriptSleepHandler* handler);
    // Waits on the dialog manager's instance dialogId or on the dialog graph instance
    // instanceId: a previous dialog wait ends, and when the instance exists this thread's
    // wake (holding one reference on it) joins its end callbacks. With no such instance
    // the thread waits until it is woken otherwise.
    void WaitForDialog(int32_t dialogId);
    void WaitForDlgInstance(int32_t instanceId);
    // The wakes of the dialog waits: wake this thread with no results.
    void OnDialogDone(int32_t dialogId);
    void OnDlgInstanceDone(int32_t instanceId);

private:
    // Removes the table's "__ScriptObject" field (and empties the userdata, whoever holds
    // it) and drops the table reference.
    void DropTable();

    int32_t mRefCount = 0;
    int32_t mKind = kKindObject;
    uint32_t mFlags = kOnHeldList;
    int32_t mTableRef = -1;
    void* mpObject = nullptr;
    MetaClassDescription* mpDescription = nullptr;
    HandleLock<PropertySet> mhLock;
    Symbol mSymbol;
    ThreadData* mpThreadData = nullptr;
};

void PtrModifyRefCount(ScriptObject* object, int delta);
// A wake callback bound to a thread's proxy holds a reference on it.
template <> struct CallbackHoldsReference<ScriptObject> : std::true_type {};

using ScriptObjectList = IntrusiveList<ScriptObject, 0>;
// New members are pushed at the head: walk from the tail for creation order.
ScriptObjectList& GetHeldScriptObjects();
ScriptObjectList& GetScriptThreadList();
ScriptObjectList& GetReleasedScriptObjects();

// The checked proxy behind the table at index: its "__ScriptObject" field must be a
// pointer-sized userdata with one of our metatables holding a live proxy; else null.
ScriptObject* ScriptProxyObject(lua_State* L, int index);

// --- For the script manager.
// Polls the abandoned sleep handlers; deletes those that are done.
void PollOrphanedSleepHandlers();
int GetOrphanedSleepHandlerCount();
// Shutdown: held proxies deleted, threads ended and released or deleted.
void DestroyAllScriptObjects();
// Collected proxies whose last engine holder has gone.
void DeleteCollectedScriptObjects();
// After the state is closed: whatever is still on the released list.
void DeleteReleasedScriptObjects();
// Gives the metatable on top of L its metamethods.
void FillScriptMetaTable(lua_State* L, ScriptManager::MetaTable which);
// The metatable every held proxy's userdata carries (so a userdata can be told ours).
void CreateScriptObjectUserdataMetaTable(lua_State* L);
