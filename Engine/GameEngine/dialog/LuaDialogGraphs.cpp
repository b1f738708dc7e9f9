#include "dialog/LuaDialogGraphs.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "anim/LuaControllers.h"
#include "chore/Chore.h"
#include "dialog/DialogScriptWait.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgContext.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstanceChoices.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/DlgVisitors.h"
#include "resource/PropertySet.h"
#include "script/LUAFunction.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptPropertyValues.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"
#include "text/LanguageRes.h"
#include "text/TextMarkup.h"

// ---- Shared argument forms.

Handle<Dlg> ScriptArgToDlg(lua_State* L, int index) { return ScriptArgToHandle<Dlg>(L, index); }

void ScriptArgToDlgObjID(lua_State* L, int index, DlgObjID& id, Symbol& name) {
    id = DlgObjID();
    name = Symbol();
    if (!L) return;
    const bool isID = ScriptIsString(L, index) && ScriptToString(L, index).StartsWith("dlg_id: ");
    uint64_t value = 0;
    ScriptArgToDlgIdOrName(L, index, value, name);
    if (isID) id = DlgObjID(Symbol(value));
}

int ScriptPushDlgObjID(lua_State* L, const DlgObjID& id) {
    if (id.IsNull()) {
        lua_pushnil(L);
        return lua_gettop(L);
    }
    return ScriptPushDlgId(L, id.Value());
}

void ScriptArgToDlgObject(lua_State* L, int index, const Handle<Dlg>& dlg, DlgNode*& node, DlgChild*& child) {
    node = nullptr;
    child = nullptr;
    DlgObjID id;
    Symbol name;
    ScriptArgToDlgObjID(L, index, id, name);
    Dlg* graph = dlg.GetObject();
    if (!graph) return;
    if (!name.IsEmpty()) {
        node = graph->FindNodeByName(name);
        if (!node) child = graph->FindChildByName(name);
    } else if (!id.IsNull()) {
        node = graph->FindNode(id);
        if (!node) child = graph->FindChild(id);
    }
}

int ScriptPushDlgObjectTable(lua_State* L, const DlgObjID& id, const Handle<Dlg>& dlg) {
    // Raw sets: the table is fresh and has no metatable.
    lua_createtable(L, 0, 4);
    lua_pushstring(L, "Node ID");
    ScriptPushDlgObjID(L, id);
    lua_rawset(L, -3);
    lua_pushstring(L, "NodeID");
    ScriptPushDlgObjID(L, id);
    lua_rawset(L, -3);
    lua_pushstring(L, "Dlog");
    ScriptPushHandle(L, dlg);
    lua_rawset(L, -3);
    Symbol type;
    bool typed = false;
    if (Dlg* graph = dlg.GetObject()) {
        if (DlgNode* node = graph->FindNode(id)) {
            if (const DlgNodeClassInfo* info = node->GetTypeSymbol()) type = info->mName, typed = true;
        } else if (DlgChild* child = graph->FindChild(id)) {
            if (const DlgChildClassInfo* info = child->GetTypeSymbol()) type = info->mName, typed = true;
        }
    }
    if (typed) {
        lua_pushstring(L, "Type");
        ScriptPushSymbol(L, type);
        lua_rawset(L, -3);
    }
    return lua_gettop(L);
}

int32_t ScriptArgToDlgNodeType(lua_State* L, int index) {
    return GetDlgNodeTypeFromName(ScriptIsString(L, index) ? ScriptToString(L, index) : String());
}

namespace {

// ---- Shared pieces of the functions.

// The object's id: the node's, else the child's, else the null id.
DlgObjID DlgScriptObjectID(const DlgNode* node, const DlgChild* child) {
    if (node) return node->mDlgObjID;
    if (child) return child->mDlgObjID;
    return DlgObjID();
}

// A key argument: a string or a Symbol proxy; anything else the empty Symbol, quietly.
Symbol DlgScriptKeyArg(lua_State* L, int index) {
    if (ScriptIsString(L, index)) return Symbol(ScriptToString(L, index));
    if (lua_istable(L, index) && ScriptIsObjectProxy(L, index)) {
        Ptr<ScriptObject> proxy = ScriptArgToObject(L, index, true);
        if (proxy && proxy->GetKind() == ScriptObject::kKindSymbol) return proxy->GetSymbol();
    }
    return Symbol();
}

// Reads the dialog (argument 1) and the object (argument 2), then empties the stack.
struct DlgScriptTarget {
    Handle<Dlg> mDlg;
    DlgNode* mpNode = nullptr;
    DlgChild* mpChild = nullptr;
    Dlg* Graph() const { return mDlg.GetObject(); }
};

DlgScriptTarget DlgScriptReadTarget(lua_State* L, int dlgIndex = 1, int objectIndex = 2) {
    DlgScriptTarget t;
    t.mDlg = ScriptArgToDlg(L, dlgIndex);
    ScriptArgToDlgObject(L, objectIndex, t.mDlg, t.mpNode, t.mpChild);
    return t;
}

// The table of id in dlg, or nil for the null id.
int DlgScriptReturnObject(lua_State* L, const DlgObjID& id, const Handle<Dlg>& dlg) {
    if (id.IsNull()) return ScriptReturnNil(L);
    ScriptPushDlgObjectTable(L, id, dlg);
    return 1;
}

// The table on top when it got entries, else nil alone.
int DlgScriptReturnTableOrNil(lua_State* L, int entries) {
    if (entries > 0) return 1;
    lua_settop(L, 0);
    return ScriptReturnNil(L);
}

int DlgScriptReturnBool(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

// ---- Settings and callbacks.

int luaDlgEnable20System(lua_State* L) {
    lua_settop(L, 0);
    EnableDlg20System(true);
    return 0;
}

int luaDlgIs20SystemEnabled(lua_State* L) {
    lua_settop(L, 0);
    return DlgScriptReturnBool(L, IsDlg20SystemEnabled());
}

int luaDlgSetTrace(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// A function value is kept as it is; a name is looked up each time the callback runs.
int DlgScriptAddCallback(lua_State* L, CallbackList& list) {
    if (lua_isfunction(L, 1)) list.Add(new LUAFunction(L, 1));
    else list.AddScriptFunction(ScriptArgToString(L, 1));
    lua_settop(L, 0);
    return 0;
}

int luaDlgAddCallbackChoicesAvailable(lua_State* L) { return DlgScriptAddCallback(L, DlgCallbacks::ChoicesAvailable()); }
int luaDlgAddCallbackChoicesChanged(lua_State* L) { return DlgScriptAddCallback(L, DlgCallbacks::ChoicesChanged()); }
int luaDlgAddCallbackDialogBegin(lua_State* L) { return DlgScriptAddCallback(L, DlgCallbacks::DialogBegin()); }
int luaDlgAddCallbackDialogEnd(lua_State* L) { return DlgScriptAddCallback(L, DlgCallbacks::DialogEnd()); }

int DlgScriptSetNodeCallback(lua_State* L, void (*set)(int32_t, const String&)) {
    const int32_t code = ScriptArgToDlgNodeType(L, 2);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (code != 19) set(code, name);
    return 0;
}

int luaDlgSetCallbackNodeBegin(lua_State* L) { return DlgScriptSetNodeCallback(L, &DlgCallbacks::SetNodeBegin); }
int luaDlgSetCallbackNodeEnd(lua_State* L) { return DlgScriptSetNodeCallback(L, &DlgCallbacks::SetNodeEnd); }

int luaDlgSetScriptNodeBlockingDefault(lua_State* L) {
    const bool blocking = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    SetScriptNodeBlockingDefault(blocking);
    return 0;
}

int luaDlgSetExchangeChoreAgentRemap(lua_State* L) {
    const int n = lua_gettop(L);
    Map<String, String> remap;
    if (n >= 2 && n % 2 == 0)
        for (int i = 1; i < n; i += 2) remap[ScriptArgToString(L, i)] = ScriptArgToString(L, i + 1);
    lua_settop(L, 0);
    SetExchangeChoreAgentRemap(remap);
    return 0;
}

int luaDlgClearExchangeChoreAgentRemap(lua_State* L) {
    lua_settop(L, 0);
    ClearExchangeChoreAgentRemap();
    return 0;
}

// ---- Navigation.

int luaDlgFindNode(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    return DlgScriptReturnObject(L, DlgScriptObjectID(t.mpNode, t.mpChild), t.mDlg);
}

int luaDlgNodeGetNextNode(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    Dlg* graph = t.Graph();
    DlgObjID next;
    if (graph && t.mpNode && !t.mpNode->mDlgObjID.IsNull()) next = t.mpNode->mNext.mDlgObjID;
    else if (graph && t.mpChild && !t.mpChild->mDlgObjID.IsNull()) next = t.mpChild->mLink.mDlgObjID;
    if (next.IsNull() || !graph->FindNode(next)) return ScriptReturnNil(L);
    return DlgScriptReturnObject(L, next, t.mDlg);
}

int luaDlgNodeGetPrevNode(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    Dlg* graph = t.Graph();
    if (!graph || !t.mpNode || t.mpNode->mDlgObjID.IsNull()) return ScriptReturnNil(L);
    const DlgObjID target = t.mpNode->mPrev.mDlgObjID;
    if (target.IsNull()) return ScriptReturnNil(L);
    if (graph->FindNode(target)) return DlgScriptReturnObject(L, target, t.mDlg);
    const DlgChild* head = graph->FindChild(target);
    const DlgChildClassInfo* info = head ? head->GetTypeSymbol() : nullptr;
    if (info && !info->mName.IsEmpty()) return DlgScriptReturnObject(L, target, t.mDlg);
    return ScriptReturnNil(L);
}

int luaDlgNodeGetParentNode(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    Dlg* graph = t.Graph();
    if (!graph || !t.mpChild || t.mpChild->mDlgObjID.IsNull()) return ScriptReturnNil(L);
    const DlgObjID parent = t.mpChild->mParent.mDlgObjID;
    if (parent.IsNull() || !graph->FindNode(parent)) return ScriptReturnNil(L);
    return DlgScriptReturnObject(L, parent, t.mDlg);
}

// The visible-only flag needs a running dialog state to decide visibility: until the
// dialog manager exists every child is listed.
// Whether child of node is visible now (a played root context: the runtime state's died-off
// records and the rules count).
bool DlgScriptChildVisible(const Handle<Dlg>& dlg, DlgNode* node, DlgChild& child) {
    Ptr<DlgContext> play(new DlgContext(dlg, DlgContext::eRunPlay, nullptr, Handle<PropertySet>()));
    Ptr<DlgChildInstance> instance = child.CreateInstance(play, Handle<Dlg>(), node, child.mDlgObjID);
    return instance && instance->IsVisible(child, Ptr<DlgContext>(instance.get()));
}

int luaDlgNodeGetChildNodes(lua_State* L) {
    const bool visibleOnly = lua_gettop(L) == 3 && ScriptArgToBool(L, 3);
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    if (!t.Graph() || !t.mpNode || t.mpNode->mDlgObjID.IsNull()) return ScriptReturnNil(L);
    std::vector<DlgChildSet*> sets;
    t.mpNode->GetChildSets(sets);
    MetaClassDescription* pre = ::GetMetaClassDescription<DlgChoicesChildPre>();
    MetaClassDescription* post = ::GetMetaClassDescription<DlgChoicesChildPost>();
    lua_newtable(L);
    int count = 0;
    int entered = 0;
    for (DlgChildSet* set : sets) {
        if (!set) continue;
        MetaClassDescription* kind = set->GetChildMetaClassDescription();
        for (int32_t i = 0; i < set->GetSize(); ++i) {
            DlgChild* child = set->GetChild(i);
            if (!child) continue;
            if (visibleOnly && !DlgScriptChildVisible(t.mDlg, t.mpNode, *child)) continue;
            if (kind == pre) lua_pushstring(L, "PreChoice");
            else if (kind == post) lua_pushstring(L, "PostChoice");
            else lua_pushinteger(L, ++count);
            ScriptPushDlgObjectTable(L, child->mDlgObjID, t.mDlg);
            lua_rawset(L, -3);
            ++entered;
        }
    }
    return DlgScriptReturnTableOrNil(L, entered);
}

int luaDlgNodeGetJumpTarget(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    Dlg* graph = t.Graph();
    auto* jump = dynamic_cast<DlgNodeJump*>(t.mpNode);
    if (!graph || !jump) return ScriptReturnNil(L);
    DlgObjID result;
    Handle<Dlg> resultDlg = t.mDlg;
    if (jump->mJumpTargetClass == DlgNodeJump::eToParent) {
        result = graph->GetChainOwnerID(jump->mDlgObjID);
    } else if (jump->mJumpTargetClass == DlgNodeJump::eToName && !jump->mJumpToName.IsEmpty()) {
        if (!jump->mhJumpToDlg.IsEmpty()) resultDlg = jump->mhJumpToDlg;
        if (Dlg* target = resultDlg.GetObject())
            if (DlgNode* node = target->FindNodeByName(jump->mJumpToName)) result = node->mDlgObjID;
    }
    return DlgScriptReturnObject(L, result, resultDlg);
}

int luaDlgGetJumpBehavior(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    auto* jump = t.Graph() ? dynamic_cast<DlgNodeJump*>(t.mpNode) : nullptr;
    const char* text = nullptr;
    if (jump) {
        switch (jump->mJumpBehavior) {
        case DlgNodeJump::eJumpAndExecute: text = "Jump"; break;
        case DlgNodeJump::eJumpExecuteAndReturn: text = "JumpAndReturn"; break;
        case DlgNodeJump::eReturn: text = "Return"; break;
        default: break;
        }
    }
    if (!text) return ScriptReturnNil(L);
    lua_pushstring(L, text);
    return 1;
}

int luaDlgStartGetOutputIndex(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    auto* start = t.Graph() ? dynamic_cast<DlgNodeStart*>(t.mpNode) : nullptr;
    lua_pushnumber(L, start ? start->GetOutputIndex() : -1);
    return 1;
}

int luaDlgGetChainHeadNodes(lua_State* L) {
    const Handle<Dlg> dlg = ScriptArgToDlg(L, 1);
    const String filter = lua_gettop(L) > 1 ? ScriptArgToString(L, 2) : String();
    lua_settop(L, 0);
    Dlg* graph = dlg.GetObject();
    if (!graph) return 0;
    const Symbol cut("cut");
    const Symbol wanted(filter);
    lua_newtable(L);
    int n = 0;
    for (int32_t f = 0; f < graph->mFolders.GetSize(); ++f) {
        DlgFolder* folder = graph->GetFolder(f);
        if (!folder || folder->mName == cut) continue;
        if (!filter.empty() && folder->mName != wanted) continue;
        for (int32_t i = 0; i < folder->GetSize(); ++i) {
            DlgChild* child = folder->GetChild(i);
            if (!child || child->mLink.mDlgObjID.IsNull()) continue;
            ScriptPushDlgObjID(L, child->mLink.mDlgObjID);
            lua_rawseti(L, -2, ++n);
        }
    }
    return 1;
}

DlgObjectPropsOwner* DlgScriptPropsOwner(const DlgScriptTarget& t) {
    if (t.mpNode) return t.mpNode;
    return t.mpChild;
}

int luaDlgGetObjUserPropsValue(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    const Symbol key = DlgScriptKeyArg(L, 3);
    lua_settop(L, 0);
    DlgObjectPropsOwner* owner = DlgScriptPropsOwner(t);
    if (key.IsEmpty() || !owner || !owner->mDlgObjectProps.HasProps(DlgObjectProps::eGroup_User))
        return ScriptReturnNil(L);
    ScriptPushPropertyValue(L, owner->mDlgObjectProps.GetProps(DlgObjectProps::eGroup_User), key, false);
    return 1;
}

int luaDlgUserPropIsLocal(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    const Symbol key = DlgScriptKeyArg(L, 3);
    lua_settop(L, 0);
    DlgObjectPropsOwner* owner = DlgScriptPropsOwner(t);
    // An object without a user set holds no key of its own: answered without making one.
    if (key.IsEmpty() || !owner || !owner->mDlgObjectProps.HasProps(DlgObjectProps::eGroup_User))
        return DlgScriptReturnBool(L, false);
    PropertySet* set = owner->mDlgObjectProps.GetProps(DlgObjectProps::eGroup_User);
    return DlgScriptReturnBool(L, set && set->HasKey(key, false));
}

int luaDlgGetNodeName(lua_State* L) {
    DlgScriptReadTarget(L);
    lua_settop(L, 0);
    return 0;
}

// ---- Exchange and text queries.

// The lines of an exchange node in entry order; entries naming no held line are skipped.
// Reads only: a node without a line collection gets none.
std::vector<const DlgLine*> DlgScriptExchangeLines(DlgNodeExchange& exchange, int32_t* entryCount = nullptr) {
    std::vector<const DlgLine*> lines;
    DCArray<int32_t> ids;
    const int32_t entries = exchange.CollectEntryIDs(DlgNodeExchange::Entry::eLine, ids);
    if (entryCount) *entryCount = entries;
    DlgLineCollection* held = exchange.PeekLines();
    if (!held) return lines;
    for (int32_t id : ids)
        if (const DlgLine* line = held->GetLine(id)) lines.push_back(line);
    return lines;
}

bool DlgScriptVoiced(uint32_t flags) { return (flags & LanguageRes::eIsVoiced) != 0; }
bool DlgScriptSpoken(uint32_t flags) { return DlgScriptVoiced(flags) && !(flags & LanguageRes::eIsSilent); }

DlgNodeExchange* DlgScriptExchange(const DlgScriptTarget& t) {
    return t.Graph() ? dynamic_cast<DlgNodeExchange*>(t.mpNode) : nullptr;
}

int luaDlgGetTextNodeText(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    auto* text = t.Graph() ? dynamic_cast<DlgNodeText*>(t.mpNode) : nullptr;
    ScriptPushString(L, text ? text->mLangResProxy.GetText() : String());
    return 1;
}

int luaDlgExchangeGetChore(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    DlgNodeExchange* exchange = DlgScriptExchange(t);
    Chore* chore = exchange ? exchange->mhChore.GetObject() : nullptr;
    if (!chore) return ScriptReturnNil(L);
    ScriptPushString(L, chore->mName);
    return 1;
}

enum class DlgScriptLineField { kText, kID, kPrefix };

int DlgScriptPushLines(lua_State* L, DlgScriptLineField field, bool readSilentFlag) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    const bool includeSilent = readSilentFlag && ScriptArgToBool(L, 3);
    lua_settop(L, 0);
    DlgNodeExchange* exchange = DlgScriptExchange(t);
    if (!exchange) return 0;
    int32_t entries = 0;
    const std::vector<const DlgLine*> lines = DlgScriptExchangeLines(*exchange, &entries);
    if (entries == 0) return ScriptReturnNil(L);
    lua_newtable(L);
    int n = 0;
    for (const DlgLine* line : lines) {
        const uint32_t flags = line->mLangResProxy.GetFlags();
        const bool listed = field == DlgScriptLineField::kPrefix
                                ? DlgScriptSpoken(flags)
                                : DlgScriptVoiced(flags) && (DlgScriptSpoken(flags) || includeSilent);
        if (!listed) continue;
        switch (field) {
        case DlgScriptLineField::kText: ScriptPushString(L, line->mLangResProxy.GetText()); break;
        case DlgScriptLineField::kID:
            ScriptPushString(L, String::Format("%u", unsigned(line->mLangResProxy.GetID())));
            break;
        case DlgScriptLineField::kPrefix: ScriptPushString(L, line->mLangResProxy.GetPrefix()); break;
        }
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int luaDlgGetExchangeNodeText(lua_State* L) { return DlgScriptPushLines(L, DlgScriptLineField::kText, true); }
int luaDlgGetExchangeNodeTextIDs(lua_State* L) { return DlgScriptPushLines(L, DlgScriptLineField::kID, true); }
int luaDlgGetExchangeNodeSpeakers(lua_State* L) { return DlgScriptPushLines(L, DlgScriptLineField::kPrefix, false); }

int luaDlgGetExchangeNodeSpeakerNames(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    std::set<std::string> names; // byte order
    if (DlgNodeExchange* exchange = DlgScriptExchange(t))
        for (const DlgLine* line : DlgScriptExchangeLines(*exchange)) {
            const String prefix = line->mLangResProxy.GetPrefix();
            names.insert(std::string(prefix.c_str(), prefix.size()));
        }
    lua_newtable(L);
    int n = 0;
    for (const std::string& name : names) {
        lua_pushlstring(L, name.data(), name.size());
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

// Gathers the aliased records of the graph's language database; nothing reads them yet.
int luaDlgFindAliases(lua_State* L) {
    const Handle<Dlg> dlg = ScriptArgToDlg(L, 1);
    lua_settop(L, 0);
    if (Dlg* graph = dlg.GetObject()) {
        Map<uint32_t, uint32_t> aliases;
        for (const auto& entry : graph->GetLangDB().mLanguageResources)
            if (entry.second.mIDAlias != 0) aliases[entry.second.mID] = entry.second.mIDAlias;
    }
    return 0;
}

// ---- Editing: the graph is resolved (and may load) and stays as it is.

int DlgScriptEditNil(lua_State* L) {
    DlgScriptReadTarget(L);
    lua_settop(L, 0);
    return ScriptReturnNil(L);
}

int DlgScriptEditFalse(lua_State* L) {
    DlgScriptReadTarget(L);
    lua_settop(L, 0);
    return DlgScriptReturnBool(L, false);
}

// DlgAddNode reads no object: its second argument is plain text.
int luaDlgAddNode(lua_State* L) {
    ScriptArgToDlg(L, 1).GetObject();
    lua_settop(L, 0);
    return ScriptReturnNil(L);
}

// ---- Running dialogs. Without a manager (the graphs were off at start-up) each gives its
// empty result.

// Starts the dialog the arguments name; its id, -1 when nothing was found or started. Empties
// the stack.
int32_t DlgScriptRun(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetInstance();
    Dlg* graph = t.Graph();
    if (!manager || !graph || !(t.mpNode || t.mpChild)) return -1;
    Ptr<DlgContext> context(new DlgContext(t.mDlg, 1, manager, DlgManager::GetRuntimeStateProps()));
    if (t.mpNode) return manager->Run(context, t.mpNode->mDlgObjID, false);
    return manager->RunFromChild(context, graph->GetParentNodeID(t.mpChild->mDlgObjID), t.mpChild->mDlgObjID, false);
}

// Sleeps the calling script thread until the running instance id ends; false (nothing
// armed) outside a script thread (reported) or when id does not run: a wait on it would
// never end.
bool DlgScriptWaitFor(lua_State* L, int32_t id, const char* function) {
    ScriptObject* thread = ScriptThreadForWait(L, function);
    DlgManager* manager = DlgManager::GetInstance();
    if (!thread || !manager || !manager->FindInstance(id)) return false;
    ScriptThreadWaitForDialog(thread, -1, id);
    return thread->GetThreadState() == ThreadData::kSleeping;
}

int luaDlgRun(lua_State* L) {
    lua_pushinteger(L, DlgScriptRun(L));
    return 1;
}

// Yields with no C++ object alive: the thread resumes with no values once the dialog ends.
int luaDlgRunAndWait(lua_State* L) {
    const int32_t id = DlgScriptRun(L);
    return DlgScriptWaitFor(L, id, "DlgRunAndWait") ? ScriptYield(L) : 0;
}

int luaDlgWait(lua_State* L) {
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    return DlgScriptWaitFor(L, id, "DlgWait") ? ScriptYield(L) : 0;
}

int luaDlgIsRunning(lua_State* L) {
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetInstance();
    return DlgScriptReturnBool(L, manager && manager->FindInstance(id));
}

// Notify unless exactly two arguments were passed and the second is false.
bool DlgScriptStopNotifies(lua_State* L) { return lua_gettop(L) != 2 || ScriptArgToBool(L, 2); }

int luaDlgStop(lua_State* L) {
    const bool notify = DlgScriptStopNotifies(L);
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetInstance()) manager->StopDlg(id, true, notify);
    return 0;
}

int luaDlgStopAfterNodeCompletes(lua_State* L) {
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetInstance()) manager->StopAfterNodeCompletes(id);
    return 0;
}

int luaDlgPause(lua_State* L) {
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetInstance()) manager->Pause(id);
    return 0;
}

int luaDlgResume(lua_State* L) {
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetInstance()) manager->Resume(id);
    return 0;
}

int luaDlgClearRuntimeState(lua_State* L) {
    lua_settop(L, 0);
    if (DlgManager::GetInstance()) DlgManager::ClearRuntimeState();
    return 0;
}

// ---- Choices and where a dialog is.

// The manager, else the runtime's own executor: evaluations need no running dialog.
DlgExecutor& DlgScriptEvaluator() {
    static DlgExecutor sOwnExecutor;
    if (DlgManager* manager = DlgManager::GetInstance()) return *manager;
    return sOwnExecutor;
}

// The running dialog of that id; null without a manager or such a dialog.
Ptr<DlgInstance> DlgScriptFindInstance(int32_t id) {
    DlgManager* manager = DlgManager::GetInstance();
    return manager ? manager->FindInstance(id) : nullptr;
}

// The input id argument: a number truncated toward zero; false for anything else.
bool DlgScriptInputID(lua_State* L, int index, int32_t& out) {
    return lua_type(L, index) == LUA_TNUMBER && ScriptNumberToInt(lua_tonumber(L, index), out);
}

// The offered choice of the dialog whose input id is input; null when none.
Ptr<DlgChoiceInstance> DlgScriptOfferedChoice(const Ptr<DlgInstance>& instance, int32_t input) {
    DCArray<Ptr<DlgChoiceInstance>> offered;
    DlgChoices::GetActiveChoices(Ptr<DlgContext>(instance.get()), offered);
    for (int32_t i = 0; i < offered.GetSize(); ++i) {
        int32_t id = -1;
        if (offered[i] && offered[i]->FindInputConditionID(id) && id == input) return offered[i];
    }
    return nullptr;
}

// Sets "Choice Display Text" and "Choice Icon" of props into the table on top; other keys are
// skipped, and a value that cannot be pushed leaves the stack as it was.
void DlgScriptSetDisplayKeys(lua_State* L, PropertySet& props) {
    Set<Symbol> keys;
    props.GetKeys(keys, false);
    std::vector<Symbol> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end(), [](Symbol a, Symbol b) { return a.GetCRC() < b.GetCRC(); });
    for (Symbol key : sorted) {
        const char* name = key == Symbol(DlgChoices::kDisplayTextKey) ? DlgChoices::kDisplayTextKey
                           : key == Symbol(DlgChoices::kIconKey)      ? DlgChoices::kIconKey
                                                                      : nullptr;
        MetaClassDescription* type = name ? props.GetKeyMetaClassDescription(key) : nullptr;
        void* value = type ? props.GetKeyValuePtr(key, true) : nullptr;
        if (!value) continue;
        const int top = lua_gettop(L);
        lua_pushstring(L, name);
        ScriptPushValue(L, value, type);
        if (lua_gettop(L) != top + 2) {
            lua_settop(L, top);
            continue;
        }
        lua_rawset(L, -3);
    }
}

// Sets the value on top as field key of the fresh table below it; raw, so nothing can raise.
void DlgScriptSetField(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, -3);
}

int luaDlgGetChoices(lua_State* L) {
    const bool timed = lua_gettop(L) == 2 && ScriptArgToBool(L, 2);
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    lua_newtable(L);
    Ptr<DlgInstance> instance = DlgScriptFindInstance(id);
    if (!instance) return 1;
    DCArray<Ptr<DlgChoiceInstance>> offered;
    DlgChoices::GetActiveChoices(Ptr<DlgContext>(instance.get()), offered);
    int n = 0;
    for (int32_t i = 0; i < offered.GetSize(); ++i) {
        const Ptr<DlgChoiceInstance> choice = offered[i];
        if (!choice) continue;
        int32_t choiceID = -1;
        float left = 0.0f, duration = 0.0f;
        const bool listed =
            timed ? choice->FindTimeCondition(choiceID, left, duration) : choice->FindInputConditionID(choiceID);
        if (!listed) continue;
        lua_newtable(L);
        lua_pushinteger(L, choiceID);
        DlgScriptSetField(L, "Choice ID");
        ScriptPushDlgObjID(L, choice->mChoiceID);
        DlgScriptSetField(L, "Choice Object ID");
        String line = choice->GetDisplayText();
        TextStripBracketed(line);
        ScriptPushString(L, line);
        DlgScriptSetField(L, "First Line");
        ScriptPushHandle(L, Handle<Dlg>(choice->GetDlg()));
        DlgScriptSetField(L, "Dlog");
        if (timed) {
            lua_pushnumber(L, duration);
            DlgScriptSetField(L, "Total");
            lua_pushnumber(L, left);
            DlgScriptSetField(L, "Remaining");
        }
        DlgScriptSetDisplayKeys(L, choice->mDisplayProps);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int luaDlgSelectChoice(lua_State* L) {
    const int32_t id = ScriptArgToInt(L, 1);
    int32_t input = -1;
    const bool hasInput = DlgScriptInputID(L, 2, input);
    lua_settop(L, 0);
    Ptr<DlgInstance> instance = hasInput ? DlgScriptFindInstance(id) : nullptr;
    // The manager's next choice pass sees the fired condition and jumps; nothing moves now.
    if (instance && DlgScriptOfferedChoice(instance, input)) DlgConditionInstanceInput::SetFired(input, true);
    return 0;
}

int luaDlgChoiceLeadsToUnplayedNode(lua_State* L) {
    const int32_t code = ScriptArgToDlgNodeType(L, 1);
    const int32_t id = ScriptArgToInt(L, 2);
    int32_t input = -1;
    const bool hasInput = DlgScriptInputID(L, 3, input);
    const int32_t depth = ScriptArgToInt(L, 4);
    lua_settop(L, 0);
    Ptr<DlgInstance> instance = hasInput ? DlgScriptFindInstance(id) : nullptr;
    Ptr<DlgChoiceInstance> choice = instance ? DlgScriptOfferedChoice(instance, input) : nullptr;
    if (!choice || code == 19 || depth < 0) return DlgScriptReturnBool(L, false);
    const Handle<Dlg> dlg(choice->GetDlg());
    if (!dlg.GetObject() || choice->mNodeID.IsNull() || choice->mChoiceID.IsNull()) return DlgScriptReturnBool(L, false);
    Ptr<DlgContext> context(new DlgContext(dlg, DlgContext::eRunSilent, nullptr, Handle<PropertySet>()));
    DlgNodeCriteria criteria;
    criteria.AddClassID(code);
    const bool unplayed = DlgScriptEvaluator().LeadsToUnplayedNode(context, Handle<Dlg>(), criteria, choice->mNodeID,
                                                                   choice->mChoiceID, depth, true);
    return DlgScriptReturnBool(L, unplayed);
}

int luaDlgChoicesGetDisplayProps(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    if (!t.mpNode || !t.Graph()) return ScriptReturnNil(L);
    DlgNode* node = t.mpNode;
    DlgExecutor& executor = DlgScriptEvaluator();
    lua_newtable(L);
    int entered = 0;
    std::vector<DlgChildSet*> sets;
    node->GetChildSets(sets);
    for (DlgChildSet* set : sets) {
        MetaClassDescription* kind = set ? set->GetChildMetaClassDescription() : nullptr;
        if (!set || kind == ::GetMetaClassDescription<DlgChoicesChildPre>() ||
            kind == ::GetMetaClassDescription<DlgChoicesChildPost>())
            continue;
        for (int32_t i = 0; i < set->GetSize(); ++i) {
            DlgChild* child = set->GetChild(i);
            if (!child || child->mDlgObjID.IsNull()) continue;
            const DlgObjID childID = child->mDlgObjID;
            Ptr<DlgContext> play(new DlgContext(t.mDlg, DlgContext::eRunPlay, nullptr, Handle<PropertySet>()));
            Ptr<DlgChildInstance> instance = child->CreateInstance(play, Handle<Dlg>(), node, childID);
            if (!instance || !instance->IsVisible(*child, Ptr<DlgContext>(instance.get()))) continue;
            Ptr<DlgContext> reach(new DlgContext(t.mDlg, DlgContext::eRunSilent, nullptr, Handle<PropertySet>()));
            if (!executor.EvaluateToNode(reach, Handle<Dlg>(), DlgChoices::ActionCriteria(), child->mLink.mDlgObjID,
                                         false)
                     .mpNode)
                continue;
            Ptr<DlgContext> display(new DlgContext(t.mDlg, DlgContext::eRunSilent, nullptr, Handle<PropertySet>()));
            Ptr<DlgVisitorPropCollector> collector = DlgChoices::AddDisplayCollector(display);
            executor.EvaluateToNode(display, Handle<Dlg>(), DlgChoices::JumpCriteria(), node->mDlgObjID, childID,
                                    false);
            ScriptPushDlgObjID(L, childID);
            lua_newtable(L);
            if (collector) DlgScriptSetDisplayKeys(L, collector->mProps);
            lua_rawset(L, -3);
            ++entered;
        }
    }
    return DlgScriptReturnTableOrNil(L, entered);
}

// The node instance the dialog of the id argument runs now, followed into the node a
// composite runs; null when none.
Ptr<DlgNodeInstance> DlgScriptActiveNodeInstance(lua_State* L) {
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    Ptr<DlgInstance> instance = DlgScriptFindInstance(id);
    const Ptr<DlgNodeInstance> current = instance ? instance->GetCurrentNodeInstance() : nullptr;
    return current ? current->GetActiveNodeInstance() : nullptr;
}

int luaDlgGetCurrentNode(lua_State* L) {
    Ptr<DlgNodeInstance> active = DlgScriptActiveNodeInstance(L);
    DlgNode* node = active ? active->GetNode() : nullptr;
    if (!node || node->mDlgObjID.IsNull()) return ScriptReturnNil(L);
    ScriptPushDlgObjID(L, node->mDlgObjID);
    return 1;
}

int luaDlgGetCurrentDialog(lua_State* L) {
    Ptr<DlgNodeInstance> active = DlgScriptActiveNodeInstance(L);
    if (!active || !active->GetDlg().GetObject()) return ScriptReturnNil(L);
    ScriptPushHandle(L, Handle<Dlg>(active->GetDlg()));
    return 1;
}

int luaDlgGetCurPlaybackController(lua_State* L) {
    Ptr<DlgNodeInstance> active = DlgScriptActiveNodeInstance(L);
    auto* player = dynamic_cast<DlgNodeInstanceChorePlayer*>(active.get());
    PlaybackController* controller = player ? player->GetController() : nullptr;
    if (!controller) return ScriptReturnNil(L);
    ScriptPushPlaybackController(L, controller);
    return 1;
}

// ---- Evaluations from scripts.

// The start of an evaluation from the resolved object: a node itself, or the chain under a
// child (its parent node and its id). False when nothing was resolved.
bool DlgScriptEvaluationStart(const DlgScriptTarget& t, DlgObjID& node, DlgObjID& child) {
    node = child = DlgObjID();
    if (t.mpNode) {
        node = t.mpNode->mDlgObjID;
        return true;
    }
    if (!t.mpChild || !t.Graph()) return false;
    node = t.Graph()->GetParentNodeID(t.mpChild->mDlgObjID);
    child = t.mpChild->mDlgObjID;
    return true;
}

Ptr<DlgContext> DlgScriptEvaluationContext(const Handle<Dlg>& dlg, bool counting) {
    return Ptr<DlgContext>(new DlgContext(dlg, counting ? DlgContext::eRunCounting : DlgContext::eRunSilent, nullptr,
                                          Handle<PropertySet>()));
}

int luaDlgEvaluateToNode(lua_State* L) {
    const int32_t code = ScriptArgToDlgNodeType(L, 3);
    const bool counting = ScriptArgToBool(L, 4);
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    DlgObjID node, child;
    if (!t.Graph() || !DlgScriptEvaluationStart(t, node, child)) return ScriptReturnNil(L);
    DlgNodeCriteria criteria;
    criteria.AddClassID(code);
    const DlgExecutor::NodeResult found = DlgScriptEvaluator().EvaluateToNode(
        DlgScriptEvaluationContext(t.mDlg, counting), Handle<Dlg>(), criteria, node, child, counting);
    if (!found.mpNode) return ScriptReturnNil(L);
    ScriptPushDlgObjectTable(L, found.mpNode->mDlgObjID, found.mhDlg);
    return 1;
}

int luaDlgEvaluateToNodeMultiType(lua_State* L) {
    DlgNodeCriteria criteria;
    for (int i = 3; i <= lua_gettop(L); ++i) criteria.AddClassID(ScriptArgToDlgNodeType(L, i));
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    DlgObjID node, child;
    if (!t.Graph() || !DlgScriptEvaluationStart(t, node, child)) return ScriptReturnNil(L);
    const DlgExecutor::NodeResult found = DlgScriptEvaluator().EvaluateToNode(
        DlgScriptEvaluationContext(t.mDlg, false), Handle<Dlg>(), criteria, node, child, false);
    if (!found.mpNode) return ScriptReturnNil(L);
    ScriptPushDlgObjectTable(L, found.mpNode->mDlgObjID, found.mhDlg);
    return 1;
}

int luaDlgCollectNodesOfType(lua_State* L) {
    const int32_t code = ScriptArgToDlgNodeType(L, 3);
    const bool counting = ScriptArgToBool(L, 4);
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    DlgObjID node, child;
    if (!t.Graph() || code == 19 || !DlgScriptEvaluationStart(t, node, child)) return ScriptReturnNil(L);
    DlgNodeCriteria criteria;
    criteria.AddClassID(code);
    DCArray<DlgObjIDAndDlg> found;
    DlgScriptEvaluator().CollectNodesOfType(found, DlgScriptEvaluationContext(t.mDlg, counting), Handle<Dlg>(),
                                            criteria, node, child, counting);
    if (found.GetSize() == 0) return ScriptReturnNil(L);
    lua_createtable(L, found.GetSize(), 0);
    for (int32_t i = 0; i < found.GetSize(); ++i) {
        ScriptPushDlgObjectTable(L, found[i].mID, found[i].mDlg);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int luaDlgObjectLeadsToUnplayedNode(lua_State* L) {
    const int32_t code = ScriptArgToDlgNodeType(L, 1);
    const int32_t depth = ScriptArgToInt(L, 4);
    const DlgScriptTarget t = DlgScriptReadTarget(L, 2, 3);
    lua_settop(L, 0);
    DlgObjID node, child;
    if (code == 19 || !t.Graph() || !DlgScriptEvaluationStart(t, node, child) || node.IsNull() || depth < 0)
        return DlgScriptReturnBool(L, false);
    DlgNodeCriteria criteria;
    criteria.AddClassID(code);
    return DlgScriptReturnBool(L, DlgScriptEvaluator().LeadsToUnplayedNode(DlgScriptEvaluationContext(t.mDlg, false),
                                                                           Handle<Dlg>(), criteria, node, child,
                                                                           depth, false));
}

int luaDlgIsObjVisible(lua_State* L) {
    const DlgScriptTarget t = DlgScriptReadTarget(L);
    lua_settop(L, 0);
    bool visible = false;
    if (t.Graph() && t.mpNode) {
        Ptr<DlgContext> play(new DlgContext(t.mDlg, DlgContext::eRunPlay, nullptr, Handle<PropertySet>()));
        Ptr<DlgNodeInstance> instance = t.mpNode->CreateInstance(play, Handle<Dlg>());
        visible = instance && instance->IsVisible(*t.mpNode, Ptr<DlgContext>(instance.get()));
    } else if (t.Graph() && t.mpChild) {
        // A folder's child has no parent node: false.
        if (DlgNode* parent = t.Graph()->FindNode(t.Graph()->GetParentNodeID(t.mpChild->mDlgObjID)))
            visible = DlgScriptChildVisible(t.mDlg, parent, *t.mpChild);
    }
    return DlgScriptReturnBool(L, visible);
}

int luaDlgSetBehaviorAllowEndlessLangAliasChain(lua_State* L) {
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::GetInstance())
        manager->mBehaviorFlags |= DlgManager::kAllowEndlessLangAliasChain;
    return 0;
}

constexpr ScriptFunctionEntry kDialogGraphFunctions[] = {
    // Running dialogs: the settings and callbacks (the functions that start, wait for and
    // stop dialogs come with the dialog manager).
    {"DlgEnable20System", &luaDlgEnable20System},
    {"DlgIs20SystemEnabled", &luaDlgIs20SystemEnabled},
    {"DlgSetTrace", &luaDlgSetTrace},
    {"DlgAddCallbackChoicesAvailable", &luaDlgAddCallbackChoicesAvailable},
    {"DlgAddCallbackChoicesChanged", &luaDlgAddCallbackChoicesChanged},
    {"DlgAddCallbackDialogBegin", &luaDlgAddCallbackDialogBegin},
    {"DlgAddCallbackDialogEnd", &luaDlgAddCallbackDialogEnd},
    {"DlgSetCallbackNodeBegin", &luaDlgSetCallbackNodeBegin},
    {"DlgSetCallbackNodeEnd", &luaDlgSetCallbackNodeEnd},
    {"DlgSetScriptNodeBlockingDefault", &luaDlgSetScriptNodeBlockingDefault},
    {"DlgSetExchangeChoreAgentRemap", &luaDlgSetExchangeChoreAgentRemap},
    {"DlgClearExchangeChoreAgentRemap", &luaDlgClearExchangeChoreAgentRemap},
    // Navigation (the evaluations come with the dialog manager).
    {"DlgFindNode", &luaDlgFindNode},
    {"DlgNodeGetNextNode", &luaDlgNodeGetNextNode},
    {"DlgNodeGetPrevNode", &luaDlgNodeGetPrevNode},
    {"DlgNodeGetParentNode", &luaDlgNodeGetParentNode},
    {"DlgNodeGetChildNodes", &luaDlgNodeGetChildNodes},
    {"DlgNodeGetJumpTarget", &luaDlgNodeGetJumpTarget},
    {"DlgGetJumpBehavior", &luaDlgGetJumpBehavior},
    {"DlgStartGetOutputIndex", &luaDlgStartGetOutputIndex},
    {"DlgGetChainHeadNodes", &luaDlgGetChainHeadNodes},
    {"DlgGetObjUserPropsValue", &luaDlgGetObjUserPropsValue},
    {"DlgUserPropIsLocal", &luaDlgUserPropIsLocal},
    {"DlgGetNodeName", &luaDlgGetNodeName},
    // Exchange and text queries.
    {"DlgGetTextNodeText", &luaDlgGetTextNodeText},
    {"DlgExchangeGetChore", &luaDlgExchangeGetChore},
    {"DlgGetExchangeNodeText", &luaDlgGetExchangeNodeText},
    {"DlgGetExchangeNodeTextIDs", &luaDlgGetExchangeNodeTextIDs},
    {"DlgGetExchangeNodeSpeakers", &luaDlgGetExchangeNodeSpeakers},
    {"DlgGetExchangeNodeSpeakerNames", &luaDlgGetExchangeNodeSpeakerNames},
    {"DlgFindAliases", &luaDlgFindAliases},
    // Editing.
    {"DlgAddNode", &luaDlgAddNode},
    {"DlgInsertNode", &DlgScriptEditNil},
    {"DlgTextNodeSetText", &DlgScriptEditNil},
    {"DlgSetJumpData", &DlgScriptEditFalse},
    {"DlgSetChore", &DlgScriptEditFalse},
    {"DlgSetBoolRuleCondition", &DlgScriptEditFalse},
    {"DlgNodeSetBoolRuleVisibility", &DlgScriptEditFalse},
    {"DlgNodeSetIntRuleVisibility", &DlgScriptEditFalse},
    {"DlgNodeSetFloatRuleVisibility", &DlgScriptEditFalse},
    {"DlgSetNodeName", &DlgScriptEditFalse},
    {"DlgSetScriptText", &DlgScriptEditFalse},
    {"DlgAddExchangeText", &DlgScriptEditFalse},
    {"DlgSetTimeCondition", &DlgScriptEditFalse},
    {"DlgSetSequenceNodeData", &DlgScriptEditFalse},
    {"DlgSetObjUserPropsValue", &DlgScriptEditFalse},
    // Running dialogs through the manager.
    {"DlgRun", &luaDlgRun},
    {"DlgRunAndWait", &luaDlgRunAndWait},
    {"DlgWait", &luaDlgWait},
    {"DlgIsRunning", &luaDlgIsRunning},
    {"DlgStop", &luaDlgStop},
    {"DlgStopAfterNodeCompletes", &luaDlgStopAfterNodeCompletes},
    {"DlgPause", &luaDlgPause},
    {"DlgResume", &luaDlgResume},
    {"DlgClearRuntimeState", &luaDlgClearRuntimeState},
    {"DlgSetBehaviorAllowEndlessLangAliasChain", &luaDlgSetBehaviorAllowEndlessLangAliasChain},
    // Choices and where a dialog is.
    {"DlgGetChoices", &luaDlgGetChoices},
    {"DlgSelectChoice", &luaDlgSelectChoice},
    {"DlgChoiceLeadsToUnplayedNode", &luaDlgChoiceLeadsToUnplayedNode},
    {"DlgChoicesGetDisplayProps", &luaDlgChoicesGetDisplayProps},
    {"DlgGetCurrentNode", &luaDlgGetCurrentNode},
    {"DlgGetCurrentDialog", &luaDlgGetCurrentDialog},
    {"DlgGetCurPlaybackController", &luaDlgGetCurPlaybackController},
    // Evaluations.
    {"DlgEvaluateToNode", &luaDlgEvaluateToNode},
    {"DlgEvaluateToNodeMultiType", &luaDlgEvaluateToNodeMultiType},
    {"DlgCollectNodesOfType", &luaDlgCollectNodesOfType},
    {"DlgObjectLeadsToUnplayedNode", &luaDlgObjectLeadsToUnplayedNode},
    {"DlgIsObjVisible", &luaDlgIsObjVisible},
};

} // namespace

void AddDialogGraphScriptFunctions() {
    DialogScriptWait::Install();
    AddScriptFunctions(kFamilyDialogGraphs, kDialogGraphFunctions, std::size(kDialogGraphFunctions));
}
