#pragma once
// Input mappers and the raw event queue. Every input that reaches the game (a key, a
// button, the wheel, a pad button, a stick, the pointer, a rollover) is queued as one raw
// event; once per frame (Update) the queue is offered to every active mapper and emptied.
// A mapper (resource type "imap") is a named list of mappings, each binding one input
// code and event kind to a script function or native callbacks. Main thread only, no
// locks.
#include <cstdint>
#include <memory>

#include "scene/Agent.h"
#include "core/CallbackList.h"
#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "meta/Set.h"
#include "core/String.h"
#include "core/WeakPtr.h"
#include "meta/ContainerMeta.h"
#include "meta/MetaClass.h"

class FunctionBase;
class HandleObjectInfo;

// Reflection: "InputMapper", file extension "imap", stored members mName and
// mMappedEvents; SetObjectName (22) sets mName from a String*, AttachToHandle (0) keeps the
// HandleObjectInfo*, operation 16 answers true. Mappings store mInputCode, mEvent,
// mScriptFunction and mControllerIndexOverride.
class InputMapper {
public:
    GE_META_CLASS("InputMapper", 0);
    static constexpr const char* kMetaExtension = "imap";

    struct RawEvent {
        int32_t mInputCode = 0;
        int32_t mEvent = 0; // 0 begins, 1 ends
        // Pointer position as fractions of the client area (0 left/top edge, 1
        // right/bottom edge); the axis values for sticks and the trigger (y negated for
        // sticks); pixels for moves of the pad's virtual cursor.
        float mX = 0.0f;
        float mY = 0.0f;
        // -1 for the keyboard, the window mouse and pads; the cursor index for raw mice.
        int32_t mControllerIndex = -1;
        // When not empty, only these mappers may handle the event.
        DArray<InputMapper*> mTargetMappers;
        // The agent under the pointer (or rolled over); reads null once the agent is gone.
        WeakPtr<Agent> mAgent;
    };

    using EventQueue = DCArray<RawEvent, 10>;

    struct EventMapping {
        int32_t mInputCode = 0;
        int32_t mEvent = 0;
        // May contain "<AGENT>", replaced by the event's agent name per event.
        String mScriptFunction;
        // Cached reference of the resolved function; 0 when not resolved.
        int32_t mFunctionRef = 0;
        // Native callbacks, called with (RawEvent*, its description); null when none.
        std::unique_ptr<CallbackList> mpCallbacks;
        // -1: report the event's controller index; otherwise this one.
        int32_t mControllerIndexOverride = -1;

        GE_META_CLASS("InputMapper::EventMapping", 0);

        EventMapping() = default;
        // A copy carries neither the cached reference nor the callbacks; a move takes both.
        EventMapping(const EventMapping& o);
        EventMapping& operator=(const EventMapping& o);
        EventMapping(EventMapping&& o) noexcept;
        EventMapping& operator=(EventMapping&& o) noexcept;
        // Releases the cached reference through the script hooks; deletes the callbacks.
        ~EventMapping();
        void ReleaseFunctionRef();
    };

    // What a script call receives: the event table's keys "code", "type", "x", "y",
    // "controller", "agent" (null: nil) and "agentName" (empty without an agent).
    struct EventArgs {
        int32_t code;
        int32_t type;
        float x;
        float y;
        int32_t controller;
        Agent* agent;
        const String& agentName;
    };

    // The script manager's three calls and its reference release. Unset hooks make no
    // call (a function never resolves).
    struct ScriptHooks {
        // The reference of a global script function; 0 when the name does not resolve
        // (the script manager reports that itself).
        int32_t (*getFunctionRef)(const String& name) = nullptr;
        void (*callFunction)(int32_t functionRef, const EventArgs& args) = nullptr;
        // Calls handler[method](handler, table).
        void (*callHandlerMethod)(int32_t handlerRef, const String& method,
                                  const EventArgs& args) = nullptr;
        // Releases a function or handler reference in the script globals table.
        void (*unref)(int32_t ref) = nullptr;
    };
    // Copies the hooks; null removes them.
    static void SetScriptHooks(const ScriptHooks* hooks);

    // The resource record's lock count (+1 / -1), kept while a mapper is active and while
    // it dispatches, so a script cannot unload it then. Null: the record's own lock count.
    using LockHook = void (*)(HandleObjectInfo* record, int delta);
    static void SetLockHook(LockHook hook);

    InputMapper() = default;
    // A copy takes the name, the holder record (one more reference) and the four stored
    // fields of each mapping; it starts inactive, on no list, with no handlers, cached
    // references or native callbacks, so it lives and dies apart from its source.
    InputMapper(const InputMapper& other);
    InputMapper& operator=(const InputMapper&) = delete;
    // Deactivates first, then frees the mappings and releases the holder record.
    ~InputMapper();

    // Inactive -> pending (joins the active list at the next Update) -> active. Any
    // change releases every cached function reference. Deactivating empties the handler
    // set without releasing its references and leaves both lists at once, also during a
    // dispatch (the mappers after it still receive the event).
    void SetActive(bool active);
    bool IsActive() const { return mbActive; }

    // The first handler activates the mapper, removing the last deactivates it. A present
    // reference is not added twice.
    void AddHandler(int32_t ref);
    void RemoveHandler(int32_t ref);
    const Set<int32_t>& GetHandlers() const { return mHandlers; }

    // Mapping edits. Setters ignore an index outside [0, count). False when the heap
    // refuses.
    bool AddEvent(const EventMapping& mapping);
    bool AddEvent(int32_t inputCode, int32_t event, FunctionBase* callback, int32_t controllerOverride);
    // Removes the mapping and shifts the rest down; an index at or past the last removes
    // the last one; a negative index or no mappings change nothing.
    void DeleteEvent(int32_t index);
    // Destroys every mapping (cached references released, callbacks freed).
    void ClearEvents();
    void SetInput(int32_t index, int32_t inputCode);
    void SetEvent(int32_t index, int32_t event);
    // Values below -1 are stored as -1.
    void SetControllerOverride(int32_t index, int32_t value);
    // The name cut at its last "(" ("Use(a)" -> "Use"); resets the cached reference.
    void SetCallback(int32_t index, const String& name);
    // Takes the callback over (deleted when the index is outside the mappings).
    bool AddEventCallback(int32_t index, FunctionBase* callback);
    const DCArray<EventMapping>& GetMappings() const { return mMappedEvents; }

    // Offers one event to this mapper's mappings (see the class comment).
    void HandleEvent(const RawEvent& event);

    // The record that holds this mapper (counted: one handle reference); replaces and
    // releases the one held before. Null lets go.
    void AttachToRecord(HandleObjectInfo* record);
    HandleObjectInfo* GetHandleInfo() const { return mpHandleInfo; }

    String mName;

    // Appends a raw event; a non-null target becomes the only entry of mTargetMappers.
    // False, and nothing queued, while input is disabled or when the heap refuses.
    static bool QueueEvent(int32_t inputCode, int32_t event, float x, float y, Agent* agent,
                           int32_t controllerIndex, InputMapper* targetMapper);

    // The global input switch the window's message modes flip; it starts off.
    static void SetInputEnabled(bool enabled);
    static bool IsInputEnabled();

    // The events queued since the last dispatch, in queue order.
    static const EventQueue& GetEventQueue();
    // Destroys every queued event.
    static void ClearEventQueue();

    // The per-frame step: polls the pad, refreshes the cursors, then (while input is on)
    // moves the pending mappers to the active list (each told the current rollover agent
    // with 800/0 for it alone), tracks rollover under cursor 0 (800/1 to the old agent,
    // 800/0 to the new) and offers every event to every active mapper in activation
    // order; events queued during the dispatch are dispatched too. Then the queue is
    // emptied.
    static void Update();

    // Every active mapper, then every pending one, deactivated; the rollover agent cleared
    // (shutdown).
    static void DeactivateAll();
    // The active list only ("InputMapperDeactivateAll").
    static void DeactivateAllActive();
    // Releases every handler reference (not -1) of every listed mapper and empties the
    // sets; the mappers stay active (script reset).
    static void ReleaseAllHandlers();
    // Names of the active mappers in list order.
    static void GetActiveMapperNames(DCArray<String>& out);
    static Agent* GetRolloverAgent();
    // Forgets the agent under the mouse: the next step finds it anew and queues its
    // "Mouse Rollover" again.
    static void ClearRolloverAgent();

private:
    friend struct MapperLists;
    InputMapper* mpPrev = nullptr;
    InputMapper* mpNext = nullptr;
    int8_t mList = 0; // 0 none, 1 pending, 2 active
    Set<int32_t> mHandlers;
    bool mbActive = false;
    DCArray<EventMapping> mMappedEvents;
    HandleObjectInfo* mpHandleInfo = nullptr; // the mapper's own resource record
};

// Native callbacks receive raw events with this description (a type without members).
template <> struct MetaClassTraits<InputMapper::RawEvent> {
    static constexpr const char* kName = "InputMapper::RawEvent";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};
