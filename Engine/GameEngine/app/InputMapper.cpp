#include "app/InputMapper.h"

#include <algorithm>
#include <utility>

#include "app/Cursor.h"
#include "app/GamePad.h"
#include "app/GameWindow.h"
#include "app/InputCodes.h"
#include "core/FunctionBase.h"
#include "resource/HandleObjectInfo.h"

namespace {

bool gInputEnabled = false;
InputMapper::EventQueue gQueue;
InputMapper::ScriptHooks gHooks;
InputMapper::LockHook gLockHook = nullptr;
WeakPtr<Agent> gRolloverAgent;

constexpr const char kAgentPlaceholder[] = "<AGENT>";

void Unref(int32_t ref) {
    if (ref != 0 && gHooks.unref) gHooks.unref(ref);
}

void ModifyLock(HandleObjectInfo* record, int delta) {
    if (!record) return;
    if (gLockHook) gLockHook(record, delta);
    else record->ModifyLockCount(delta);
}

} // namespace

// The pending and active lists (intrusive, through mpPrev/mpNext), and the dispatch
// cursor that keeps a walk of the active list valid when a script removes mappers.
struct MapperList {
    InputMapper* head = nullptr;
    InputMapper* tail = nullptr;
    int32_t count = 0;
};

struct MapperLists {
    using List = MapperList;
    static inline List pending{};
    static inline List active{};
    static inline InputMapper* dispatchNext = nullptr;

    static List& Of(int8_t id) { return id == 1 ? pending : active; }

    static void Append(InputMapper* m, int8_t id) {
        List& list = Of(id);
        m->mpPrev = list.tail;
        m->mpNext = nullptr;
        if (list.tail) list.tail->mpNext = m;
        else list.head = m;
        list.tail = m;
        ++list.count;
        m->mList = id;
    }

    static void Remove(InputMapper* m) {
        if (m->mList == 0) return;
        if (m == dispatchNext) dispatchNext = m->mpNext;
        List& list = Of(m->mList);
        if (m->mpPrev) m->mpPrev->mpNext = m->mpNext;
        else list.head = m->mpNext;
        if (m->mpNext) m->mpNext->mpPrev = m->mpPrev;
        else list.tail = m->mpPrev;
        --list.count;
        m->mpPrev = m->mpNext = nullptr;
        m->mList = 0;
    }
};

// --- EventMapping -------------------------------------------------------------------

InputMapper::EventMapping::EventMapping(const EventMapping& o)
    : mInputCode(o.mInputCode), mEvent(o.mEvent), mScriptFunction(o.mScriptFunction),
      mControllerIndexOverride(o.mControllerIndexOverride) {}

InputMapper::EventMapping& InputMapper::EventMapping::operator=(const EventMapping& o) {
    if (this == &o) return *this;
    ReleaseFunctionRef();
    mpCallbacks.reset();
    mInputCode = o.mInputCode;
    mEvent = o.mEvent;
    mScriptFunction = o.mScriptFunction;
    mControllerIndexOverride = o.mControllerIndexOverride;
    return *this;
}

InputMapper::EventMapping::EventMapping(EventMapping&& o) noexcept
    : mInputCode(o.mInputCode), mEvent(o.mEvent), mScriptFunction(std::move(o.mScriptFunction)),
      mFunctionRef(std::exchange(o.mFunctionRef, 0)), mpCallbacks(std::move(o.mpCallbacks)),
      mControllerIndexOverride(o.mControllerIndexOverride) {}

InputMapper::EventMapping& InputMapper::EventMapping::operator=(EventMapping&& o) noexcept {
    if (this == &o) return *this;
    ReleaseFunctionRef();
    mInputCode = o.mInputCode;
    mEvent = o.mEvent;
    mScriptFunction = std::move(o.mScriptFunction);
    mFunctionRef = std::exchange(o.mFunctionRef, 0);
    mpCallbacks = std::move(o.mpCallbacks);
    mControllerIndexOverride = o.mControllerIndexOverride;
    return *this;
}

InputMapper::EventMapping::~EventMapping() { ReleaseFunctionRef(); }

void InputMapper::EventMapping::ReleaseFunctionRef() { Unref(std::exchange(mFunctionRef, 0)); }

void InputMapper::EventMapping::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, EventMapping, mInputCode, 0);
    GE_META_MEMBER(d, EventMapping, mEvent, 0);
    GE_META_MEMBER(d, EventMapping, mScriptFunction, 0);
    GE_META_MEMBER(d, EventMapping, mControllerIndexOverride, 0);
}

// --- Mapper -------------------------------------------------------------------------

namespace {

int MapperSetObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<InputMapper*>(obj)->mName = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

int MapperAttachToHandle(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    static_cast<InputMapper*>(obj)->AttachToRecord(static_cast<HandleObjectInfo*>(arg));
    return eMetaOp_Succeed;
}

int AnswerTrue(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

} // namespace

void InputMapper::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, InputMapper, mName, 0);
    GE_META_MEMBER(d, InputMapper, mMappedEvents, 0);
    d.InstallOperation(MetaOperation_SetObjectName, &MapperSetObjectName);
    d.InstallOperation(MetaOperation_AttachToHandle, &MapperAttachToHandle);
    d.InstallOperation(MetaOperation_Op16, &AnswerTrue);
}

void InputMapper::SetScriptHooks(const ScriptHooks* hooks) { gHooks = hooks ? *hooks : ScriptHooks(); }

void InputMapper::SetLockHook(LockHook hook) { gLockHook = hook; }

InputMapper::InputMapper(const InputMapper& other) : mName(other.mName), mMappedEvents(other.mMappedEvents) {
    AttachToRecord(other.mpHandleInfo);
}

InputMapper::~InputMapper() {
    SetActive(false);
    AttachToRecord(nullptr);
}

void InputMapper::AttachToRecord(HandleObjectInfo* record) {
    if (record == mpHandleInfo) return;
    // A lock taken while active moves with the mapper to its new record.
    if (mbActive) ModifyLock(mpHandleInfo, -1);
    HandleObjectInfo* old = std::exchange(mpHandleInfo, record);
    if (record) record->ModifyRefCount(+1);
    if (mbActive) ModifyLock(record, +1);
    if (old) old->ModifyRefCount(-1); // may destroy the old record
}

void InputMapper::SetActive(bool active) {
    if (active == mbActive) return;
    for (EventMapping& m : mMappedEvents) m.ReleaseFunctionRef();
    mbActive = active;
    if (active) {
        ModifyLock(mpHandleInfo, +1);
        if (mList == 2) MapperLists::Remove(this);
        if (mList != 1) MapperLists::Append(this, 1);
    } else {
        mHandlers.clear();
        ModifyLock(mpHandleInfo, -1);
        MapperLists::Remove(this);
    }
}

void InputMapper::AddHandler(int32_t ref) {
    if (!mHandlers.insert(ref).second) return;
    if (mHandlers.size() == 1) SetActive(true);
}

void InputMapper::RemoveHandler(int32_t ref) {
    if (mHandlers.erase(ref) == 0) return;
    if (mHandlers.empty()) SetActive(false);
}

bool InputMapper::AddEvent(const EventMapping& mapping) {
    if (mMappedEvents.GetSize() == mMappedEvents.GetCapacity() &&
        !mMappedEvents.GrowCapacity(std::max(10, mMappedEvents.GetCapacity())))
        return false;
    return mMappedEvents.PushBack(mapping) != nullptr;
}

bool InputMapper::AddEvent(int32_t inputCode, int32_t event, FunctionBase* callback,
                           int32_t controllerOverride) {
    EventMapping mapping;
    mapping.mInputCode = inputCode;
    mapping.mEvent = event;
    mapping.mControllerIndexOverride = controllerOverride;
    if (callback) {
        mapping.mpCallbacks = std::make_unique<CallbackList>();
        mapping.mpCallbacks->Add(callback);
    }
    return mMappedEvents.PushBack(std::move(mapping)) != nullptr;
}

void InputMapper::DeleteEvent(int32_t index) { mMappedEvents.RemoveElement(index); }

void InputMapper::ClearEvents() { mMappedEvents.ClearElements(); }

void InputMapper::SetInput(int32_t index, int32_t inputCode) {
    if (index >= 0 && index < mMappedEvents.GetSize()) mMappedEvents[index].mInputCode = inputCode;
}

void InputMapper::SetEvent(int32_t index, int32_t event) {
    if (index >= 0 && index < mMappedEvents.GetSize()) mMappedEvents[index].mEvent = event;
}

void InputMapper::SetControllerOverride(int32_t index, int32_t value) {
    if (index >= 0 && index < mMappedEvents.GetSize())
        mMappedEvents[index].mControllerIndexOverride = std::max(value, -1);
}

void InputMapper::SetCallback(int32_t index, const String& name) {
    if (index < 0 || index >= mMappedEvents.GetSize()) return;
    EventMapping& m = mMappedEvents[index];
    const size_t paren = name.rfind('(');
    m.mScriptFunction = paren == String::npos ? name : String(name.substr(0, paren));
    m.ReleaseFunctionRef();
}

bool InputMapper::AddEventCallback(int32_t index, FunctionBase* callback) {
    if (!callback) return false;
    if (index < 0 || index >= mMappedEvents.GetSize()) {
        delete callback;
        return false;
    }
    EventMapping& m = mMappedEvents[index];
    if (!m.mpCallbacks) m.mpCallbacks = std::make_unique<CallbackList>();
    return m.mpCallbacks->Add(callback);
}

void InputMapper::HandleEvent(const RawEvent& event) {
    if (!mbActive) return;
    const DArray<InputMapper*>& targets = event.mTargetMappers;
    if (targets.GetSize() > 0 &&
        std::find(targets.begin(), targets.end(), this) == targets.end())
        return;
    ModifyLock(mpHandleInfo, +1);
    Agent* agent = event.mAgent.Get();
    static const String kNoName;
    // By index: a script may add or delete mappings while it runs.
    for (int32_t i = 0; i < mMappedEvents.GetSize() && mbActive; ++i) {
        if (mMappedEvents[i].mInputCode != event.mInputCode || mMappedEvents[i].mEvent != event.mEvent)
            continue;
        String name = mMappedEvents[i].mScriptFunction;
        // A name naming the agent resolves per event: caching it would call the first
        // agent's function for every later one.
        const bool perAgent = name.find(kAgentPlaceholder) != String::npos;
        if (agent && perAgent) {
            name.replace(name.find(kAgentPlaceholder), sizeof(kAgentPlaceholder) - 1, agent->mName);
            std::replace(name.begin(), name.end(), ' ', '_');
        }
        const EventArgs args{mMappedEvents[i].mInputCode,
                             mMappedEvents[i].mEvent,
                             event.mX,
                             event.mY,
                             mMappedEvents[i].mControllerIndexOverride != -1
                                 ? mMappedEvents[i].mControllerIndexOverride
                                 : event.mControllerIndex,
                             agent,
                             agent ? agent->mName : kNoName};
        if (!mHandlers.empty()) {
            if (gHooks.callHandlerMethod) {
                // Ascending, re-finding the next each time: handlers may come and go.
                for (auto it = mHandlers.begin(); it != mHandlers.end();) {
                    const int32_t ref = *it;
                    if (ref != -1) gHooks.callHandlerMethod(ref, name, args);
                    it = mHandlers.upper_bound(ref);
                }
            }
        } else if (gHooks.getFunctionRef) {
            if (perAgent) {
                const int32_t ref = gHooks.getFunctionRef(name);
                if (ref != 0 && gHooks.callFunction) gHooks.callFunction(ref, args);
                Unref(ref);
            } else {
                if (mMappedEvents[i].mFunctionRef == 0)
                    mMappedEvents[i].mFunctionRef = gHooks.getFunctionRef(name);
                const int32_t ref = mMappedEvents[i].mFunctionRef;
                if (ref != 0 && gHooks.callFunction) gHooks.callFunction(ref, args);
            }
        }
        if (i < mMappedEvents.GetSize() && mMappedEvents[i].mpCallbacks) {
            mMappedEvents[i].mpCallbacks->CallAll(const_cast<RawEvent*>(&event),
                                                  GetMetaClassDescription<RawEvent>());
        }
    }
    ModifyLock(mpHandleInfo, -1);
}

// --- Queue and dispatch -------------------------------------------------------------

bool InputMapper::QueueEvent(int32_t inputCode, int32_t event, float x, float y, Agent* agent,
                             int32_t controllerIndex, InputMapper* targetMapper) {
    if (!gInputEnabled) return false;
    RawEvent raw;
    raw.mInputCode = inputCode;
    raw.mEvent = event;
    raw.mX = x;
    raw.mY = y;
    raw.mControllerIndex = controllerIndex;
    raw.mAgent = agent;
    if (targetMapper && !raw.mTargetMappers.PushBack(targetMapper)) return false;
    return gQueue.PushBack(std::move(raw)) != nullptr;
}

void InputMapper::SetInputEnabled(bool enabled) { gInputEnabled = enabled; }

bool InputMapper::IsInputEnabled() { return gInputEnabled; }

const InputMapper::EventQueue& InputMapper::GetEventQueue() { return gQueue; }

void InputMapper::ClearEventQueue() { gQueue.ClearElements(); }

void InputMapper::Update() {
    GamePad::Poll();
    Cursor::UpdatePositions();
    if (!gInputEnabled) {
        ClearEventQueue();
        return;
    }
    GameWindow* window = GameWindow::Get();
    const Vector2 pos = Cursor::GetNormalisedPositionByIndex(0);
    while (InputMapper* m = MapperLists::pending.head) {
        MapperLists::Remove(m);
        MapperLists::Append(m, 2);
        if (window && gRolloverAgent)
            QueueEvent(InputCode::kMouseRollover, 0, pos.x, pos.y, gRolloverAgent.Get(), -1, m);
    }
    if (window) {
        const Vector2 render = Cursor::GetRenderPositionByIndex(0);
        Agent* found = GameWindow::PickAgentAt({int32_t(render.x), int32_t(render.y)});
        Agent* current = gRolloverAgent.Get();
        if (found && found != current) {
            if (current) QueueEvent(InputCode::kMouseRollover, 1, pos.x, pos.y, current, -1, nullptr);
            gRolloverAgent = found;
            QueueEvent(InputCode::kMouseRollover, 0, pos.x, pos.y, found, -1, nullptr);
        } else if (!found && current) {
            QueueEvent(InputCode::kMouseRollover, 1, pos.x, pos.y, current, -1, nullptr);
            gRolloverAgent = nullptr;
        }
    }
    // By index and on a copy: handlers may queue more events, which moves the queue.
    for (int32_t i = 0; i < gQueue.GetSize(); ++i) {
        const RawEvent event = gQueue[i];
        InputMapper* m = MapperLists::active.head;
        while (m) {
            MapperLists::dispatchNext = m->mpNext;
            m->HandleEvent(event);
            m = MapperLists::dispatchNext;
        }
        MapperLists::dispatchNext = nullptr;
    }
    ClearEventQueue();
}

void InputMapper::DeactivateAll() {
    while (MapperLists::active.head) MapperLists::active.head->SetActive(false);
    while (MapperLists::pending.head) MapperLists::pending.head->SetActive(false);
    gRolloverAgent = nullptr;
}

void InputMapper::DeactivateAllActive() {
    while (MapperLists::active.head) MapperLists::active.head->SetActive(false);
}

void InputMapper::ReleaseAllHandlers() {
    for (InputMapper* list : {MapperLists::active.head, MapperLists::pending.head}) {
        for (InputMapper* m = list; m; m = m->mpNext) {
            for (int32_t ref : m->mHandlers)
                if (ref != -1) Unref(ref);
            m->mHandlers.clear();
        }
    }
}

void InputMapper::GetActiveMapperNames(DCArray<String>& out) {
    for (InputMapper* m = MapperLists::active.head; m; m = m->mpNext) out.PushBack(m->mName);
}

Agent* InputMapper::GetRolloverAgent() { return gRolloverAgent.Get(); }

void InputMapper::ClearRolloverAgent() { gRolloverAgent = nullptr; }
