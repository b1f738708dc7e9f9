#include "online/LuaEventLog.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "meta/MetaOperation.h"
#include "online/EventLogManager.h"
#include "online/EventStorage.h"
#include "online/EventStorageIterator.h"
#include "online/OnlineHost.h"
#include "online/SessionLog.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceNameClass.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// A number truncated toward zero into int64; NaN reads 0 and the range ends stop it.
int64_t EventLogWholeNumber(double number) {
    if (std::isnan(number)) return 0;
    if (number >= 9.2233720368547748e18) return INT64_MAX;
    if (number <= -9.2233720368547758e18) return INT64_MIN;
    return int64_t(number);
}

void EventLogReport(lua_State* L, const char* what) {
    ReportScriptError(ScriptCalledName(L) + ": " + what);
}

// A table of texts: false (after a report) when the slot holds no table or a value that is
// not a string.
bool EventLogReadTags(lua_State* L, int slot, Set<Symbol>& out) {
    if (!lua_istable(L, slot)) {
        EventLogReport(L, "the tags are not a table");
        return false;
    }
    lua_pushnil(L);
    while (lua_next(L, slot)) {
        if (lua_type(L, -1) != LUA_TSTRING) {
            lua_pop(L, 2);
            EventLogReport(L, "a tag is not a string");
            return false;
        }
        out.insert(ScriptArgToSymbol(L, -1));
        lua_pop(L, 1);
    }
    return true;
}

// The storage argument: an empty handle (after a report) when it names a resource of
// another class.
Handle<EventStorage> EventLogStorageArg(lua_State* L, int slot) {
    HandleBase any = ScriptArgToHandleOfClass(L, slot, GetMetaClassDescription<EventStorage>());
    // A name held by a record of another class gives no record at all; the reader itself
    // reports the proxy of such a record.
    const ScriptObject* proxy = ScriptProxyObject(L, slot);
    const bool recordProxy = proxy && proxy->GetKind() == ScriptObject::kKindObject &&
                             proxy->GetDescription() == GetMetaClassDescription<HandleObjectInfo>();
    // A text naming another class's file by its extension the reader has refused, and said so.
    const bool refused = lua_type(L, slot) == LUA_TSTRING &&
                         ContradictingClass(String(lua_tostring(L, slot)), GetMetaClassDescription<EventStorage>());
    const bool named = !lua_isnoneornil(L, slot) && !recordProxy && !refused;
    if (refused) return Handle<EventStorage>();
    if ((named && !any.GetHandleObjectInfo()) ||
        (any.GetHandleObjectInfo() && any.GetObjectClass() != GetMetaClassDescription<EventStorage>())) {
        EventLogReport(L, "the storage is not an event store");
        return Handle<EventStorage>();
    }
    return Handle<EventStorage>(any.GetHandleObjectInfo());
}

// One entry of a query: the key, and the value it asks for when it asks for one.
struct EventLogQueryEntry {
    Symbol mKey;
    bool mbHasData = false;
    uint8_t mKind = eEventValue_Symbol;
    uint64_t mBits = 0;

    bool Matches(const EventItemValue& value) const {
        return !mbHasData || (value.mKind == mKind && value.mBits == mBits);
    }
};

// The query table: entries of "tag" and "data" only. False (after a report) otherwise.
bool EventLogReadQuery(lua_State* L, int slot, std::vector<EventLogQueryEntry>& out) {
    if (!lua_istable(L, slot)) {
        EventLogReport(L, "the query is not a table");
        return false;
    }
    lua_pushnil(L);
    while (lua_next(L, slot)) {
        const int entry = lua_gettop(L);
        if (!lua_istable(L, entry)) {
            lua_pop(L, 2);
            EventLogReport(L, "a query entry is not a table");
            return false;
        }
        EventLogQueryEntry q;
        lua_pushnil(L);
        while (lua_next(L, entry)) {
            const bool isText = lua_type(L, -2) == LUA_TSTRING;
            const String field = isText ? ScriptToString(L, -2) : String();
            if (field == "tag") {
                q.mKey = ScriptArgToSymbol(L, -1);
            } else if (field == "data") {
                q.mbHasData = true;
                if (lua_type(L, -1) == LUA_TNUMBER) {
                    q.mKind = eEventValue_Int64;
                    q.mBits = uint64_t(EventLogWholeNumber(lua_tonumber(L, -1)));
                } else {
                    q.mKind = eEventValue_Symbol;
                    q.mBits = ScriptArgToSymbol(L, -1).GetCRC();
                }
            } else {
                lua_pop(L, 4);
                EventLogReport(L, "a query entry has a field other than tag and data");
                return false;
            }
            lua_pop(L, 1);
        }
        out.push_back(q);
        lua_pop(L, 1);
    }
    // By the key's CRC, entries of one key in the order given.
    std::stable_sort(out.begin(), out.end(), [](const EventLogQueryEntry& a, const EventLogQueryEntry& b) {
        return a.mKey.GetCRC() < b.mKey.GetCRC();
    });
    return true;
}

// Appends { id, tag, data } at index row of the table on top.
void EventLogPushRow(lua_State* L, int row, uint32_t id, Symbol key, const EventItemValue& value) {
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, lua_Number(id));
    lua_setfield(L, -2, "id");
    ScriptPushString(L, key.AsString());
    lua_setfield(L, -2, "tag");
    if (value.mKind == eEventValue_Int64) lua_pushnumber(L, lua_Number(value.GetInt64()));
    else if (value.mKind == eEventValue_Double) lua_pushnumber(L, lua_Number(value.GetDouble()));
    else if (value.mKind == eEventValue_Symbol) ScriptPushSymbol(L, value.GetSymbol());
    else lua_pushnil(L);
    lua_setfield(L, -2, "data");
    lua_rawseti(L, -2, row);
}

int luaCreateEventLogEvent(lua_State* L) {
    lua_checkstack(L, 2);
    const int n = lua_gettop(L);
    const Symbol key = ScriptArgToSymbol(L, 1);
    const bool isNumber = lua_type(L, 2) == LUA_TNUMBER;
    const int64_t number = isNumber ? EventLogWholeNumber(lua_tonumber(L, 2)) : 0;
    const Symbol symbol = isNumber ? Symbol() : ScriptArgToSymbol(L, 2);
    const bool withTime = n >= 3 && lua_toboolean(L, 3);
    lua_settop(L, 0);
    EventFrame::Begin(__FILE__, __LINE__);
    if (isNumber) EventLog::AddInt64Item(key, number, 10, eEventItem_Accumulate);
    else EventLog::AddSymbolItem(key, symbol, 10, eEventItem_Add);
    if (withTime) {
        OnlineHost* host = SessionLog::GetHost();
        const double seconds = host ? host->GetFrameTime() : 0.0;
        EventLog::AddInt64Item(Symbol("Time"), EventLogWholeNumber(seconds), 10, eEventItem_Accumulate);
    }
    EventFrame::End();
    return 0;
}

int luaSessionLogUploadSetEnabled(lua_State* L) {
    const bool enabled = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    EventLogManager::SetSessionLogUploadEnabled(enabled);
    return 0;
}

int luaEventLogGetActiveSessionLogName(lua_State* L) {
    lua_settop(L, 0);
    const String name = SessionLog::GetStoreName();
    if (!EventLogManager::FindStore(name)) return ScriptReturnNil(L);
    return ScriptPushString(L, name);
}

int luaEventLogActive(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, EventLogManager::FindStore(name) != nullptr);
    return 1;
}

int luaEventLogAddTags(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    Set<Symbol> eventTags, keyTags;
    const bool read = EventLogReadTags(L, 2, eventTags) && EventLogReadTags(L, 3, keyTags);
    lua_settop(L, 0);
    EventLog_Store* store = read ? EventLogManager::FindStore(name) : nullptr;
    if (!store) return 0;
    for (const Symbol& tag : eventTags) store->mEventFilter.mInclude.insert(tag);
    for (const Symbol& tag : keyTags) store->mKeyFilter.mInclude.insert(tag);
    return 0;
}

int luaEventLogCreate(lua_State* L) {
    lua_checkstack(L, 2);
    const int n = lua_gettop(L);
    const String name = ScriptArgToString(L, 1);
    if (EventLogManager::HasStoreForSession(name)) {
        lua_settop(L, 0);
        return 0;
    }
    Set<Symbol> tags;
    if (!EventLogReadTags(L, 2, tags)) {
        lua_settop(L, 0);
        return 0;
    }
    Handle<EventStorage> storage;
    if (n >= 3) {
        storage = EventLogStorageArg(L, 3);
        if (n >= 4 && storage.GetObject())
            storage->mEventStoragePageSize = ScriptNumberToIntClamped(lua_tonumber(L, 4));
    } else if (ObjCacheMgr* objects = ObjCacheMgr::GetInstance()) {
        // A storage registered under "<name>.estore"; one already there is reused, so the
        // events kept so far stay with the name.
        const String file = name + ".estore";
        const ResourceAddress address{Symbol(file)};
        MetaClassDescription* desc = GetMetaClassDescription<EventStorage>();
        Ptr<HandleObjectInfo> record = objects->FindHandleObjectInfo(address);
        if (!record || !record->HasFlags(HandleObjectInfo::InCache) || record->GetObjectDescription() != desc) {
            auto* made = static_cast<EventStorage*>(desc->NewObject());
            if (made) {
                String objectName = file;
                Meta::PerformOperation(made, desc, nullptr, MetaOperation_SetObjectName, &objectName);
                record = objects->CreateHandleObjectInfo(address, made, desc);
                if (!record || record->GetObject() != made) desc->DeleteObject(made);
            }
        }
        storage = Handle<EventStorage>(record.get());
    }
    lua_settop(L, 0);
    if (storage.GetObject()) EventLogManager::CreateStore(name, storage, tags, tags);
    return 0;
}

int luaEventLogRemove(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    EventLogManager::RemoveStore(name);
    return 0;
}

int luaUploadEventLog(lua_State* L) {
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (EventLog_Store* store = EventLogManager::FindStore(name))
        SessionLog::UploadStorage(name, store->GetStorage(), true, true);
    return 0;
}

int luaUploadEventLogResource(lua_State* L) {
    lua_checkstack(L, 2);
    const String name = ScriptArgToString(L, 1);
    const Handle<EventStorage> storage = EventLogStorageArg(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, storage.GetObject() && SessionLog::UploadStorage(name, storage, true, true));
    return 1;
}

int luaQueryEventLog(lua_State* L) {
    lua_checkstack(L, 6);
    const Handle<EventStorage> storage = EventLogStorageArg(L, 1);
    std::vector<EventLogQueryEntry> entries;
    const bool read = EventLogReadQuery(L, 2, entries);
    lua_settop(L, 0);
    EventStorage* store = read ? storage.GetObject() : nullptr;
    if (!store) return 0;
    lua_newtable(L);
    int row = 0;
    for (EventStorageIterator it = EventStorageIterator::Begin(*store); !it.AtEnd(); ++it) {
        const EventLoggerEvent* event = it.Get();
        for (const EventLogQueryEntry& entry : entries) {
            const EventItemGroup* group = event->FindGroup(entry.mKey);
            for (const EventItemValue* value = group ? group->mpFirstValue : nullptr; value; value = value->mpNext)
                if (entry.Matches(*value)) EventLogPushRow(L, ++row, event->mEventID, entry.mKey, *value);
        }
    }
    return 1;
}

int luaDeleteAllEventsAfterEvent(lua_State* L) {
    lua_checkstack(L, 2);
    const int n = lua_gettop(L);
    const Handle<EventStorage> storage = EventLogStorageArg(L, 1);
    EventLogQueryEntry match;
    match.mKey = ScriptArgToSymbol(L, 2);
    match.mbHasData = true;
    if (lua_type(L, 3) == LUA_TNUMBER) {
        match.mKind = eEventValue_Int64;
        match.mBits = uint64_t(EventLogWholeNumber(lua_tonumber(L, 3)));
    } else {
        match.mBits = ScriptArgToSymbol(L, 3).GetCRC();
    }
    const bool inclusive = n >= 4 && lua_toboolean(L, 4);
    lua_settop(L, 0);
    EventStorage* store = storage.GetObject();
    if (!store) return 0;
    uint32_t found = 0xFFFFFFFFu;
    for (EventStorageIterator it = EventStorageIterator::Begin(*store); !it.AtEnd() && found == 0xFFFFFFFFu; ++it) {
        const EventItemGroup* group = it.Get()->FindGroup(match.mKey);
        for (const EventItemValue* value = group ? group->mpFirstValue : nullptr; value; value = value->mpNext)
            if (match.Matches(*value)) {
                found = it.Get()->mEventID;
                break;
            }
    }
    // Computed in 32 bits: with no match the exclusive form starts at 0.
    const uint32_t first = inclusive ? found : uint32_t(found + 1u);
    store->DeleteEvents(first, 0xFFFFFFFFu);
    return 0;
}

int luaSessionLogProcess(lua_State* L) {
    const bool keepPending = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    lua_pushboolean(L, SessionLog::Process(keepPending));
    return 1;
}

const ScriptFunctionEntry kEventLogFunctions[] = {
    {"EventLogGetActiveSessionLogName", luaEventLogGetActiveSessionLogName},
    {"EventLogActive", luaEventLogActive},
    {"EventLogRemove", luaEventLogRemove},
    {"EventLogAddTags", luaEventLogAddTags},
    {"EventLogCreate", luaEventLogCreate},
    {"UploadEventLogResource", luaUploadEventLogResource},
    {"UploadEventLog", luaUploadEventLog},
    {"CreateEventLogEvent", luaCreateEventLogEvent},
    {"SessionLogUploadSetEnabled", luaSessionLogUploadSetEnabled},
    {"SessionLogProcess", luaSessionLogProcess},
    {"QueryEventLog", luaQueryEventLog},
    {"DeleteAllEventsAfterEvent", luaDeleteAllEventsAfterEvent},
};

} // namespace

void AddEventLogScriptFunctions() {
    AddScriptFunctions(kFamilyEventLogs, kEventLogFunctions, std::size(kEventLogFunctions));
}
