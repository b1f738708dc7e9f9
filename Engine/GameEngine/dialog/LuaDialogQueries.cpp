#include "dialog/LuaDialogQueries.h"

#include <vector>

extern "C" {
#include <lua.h>
}

#include "chore/Chore.h"
#include "dialog/DialogResource.h"
#include "dialog/LuaDialogs.h"
#include "meta/Meta.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"

namespace {

// ---- Reading the arguments.

// The resource argument; its object only when it loads (held by handle meanwhile).
DialogResource* DialogQueryResource(lua_State* L, int index, Handle<DialogResource>& handle) {
    handle = ScriptArgToHandle<DialogResource>(L, index);
    return handle.GetObject();
}

// An exchange uid as scripts get it from the engine: signed 32-bit from the queries,
// unsigned from the exchange repeat callback; both forms name the same uid. Read without
// the float step of the other number arguments, which would turn uids past 2^24 into
// their neighbours. Truncated toward zero; a numeric string converts; anything else is 0.
uint32_t DialogQueryUIDArg(lua_State* L, int index) {
    const double number = lua_tonumber(L, index);
    int32_t uid = 0;
    if (!ScriptNumberToInt(number, uid) && number >= 2147483648.0 && number < 4294967296.0) return uint32_t(number);
    return uint32_t(uid);
}

// ---- Pushing the results.

// A table of the texts under 1, 2, 3, ...
int DialogQueryReturnList(lua_State* L, const std::vector<String>& texts) {
    lua_createtable(L, int(texts.size()), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        ScriptPushString(L, texts[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

template <class T>
void DialogQueryAppendNames(const DialogResource& r, const DArray<int32_t>& ids, T* (DialogResource::*get)(int32_t) const,
                            std::vector<String>& out) {
    for (int32_t id : ids)
        if (T* e = (r.*get)(id)) out.push_back(e->mName);
}

// The exchange whose mUID is uid, when the first element with that uid is one.
DialogExchange* DialogQueryExchange(const DialogResource& r, uint32_t uid) {
    return dynamic_cast<DialogExchange*>(r.GetElement(uid));
}

// ---- Notes.

// Every NoteCollection the item holds: its members, then each exchange's in list order.
std::vector<NoteCollection*> DialogQueryItemNotes(DialogItem& item) {
    std::vector<NoteCollection*> found;
    MetaCollectObjectsArgs request;
    request.mpWantedType = ::GetMetaClassDescription<NoteCollection>();
    request.mFlags = DialogBase::eCollect_Children;
    request.mpContext = &found;
    request.mpCollect = [](void* context, void* obj, MetaClassDescription*) {
        static_cast<std::vector<NoteCollection*>*>(context)->push_back(static_cast<NoteCollection*>(obj));
    };
    (void)Meta::PerformOperation(&item, ::GetMetaClassDescription<DialogItem>(), nullptr,
                                 ::MetaOperation_CollectObjectsOfType, &request);
    return found;
}

// Appends a {category, text} row for every entry of every note, notes in id order.
void DialogQueryPushNoteRows(lua_State* L, const NoteCollection& notes, int32_t& counter) {
    Set<int32_t> ids;
    notes.CollectNoteIDs(ids, true);
    for (int32_t id : ids) {
        const Note* note = notes.GetNote(id);
        if (!note) continue;
        for (const Ptr<Note::Entry>& entry : note->mEntries) {
            if (!entry) continue;
            // Raw sets: a new table has no metatable, and a helper may not raise.
            lua_createtable(L, 0, 2);
            lua_pushstring(L, "category");
            ScriptPushString(L, entry->mCategory);
            lua_rawset(L, -3);
            lua_pushstring(L, "text");
            ScriptPushString(L, entry->mText);
            lua_rawset(L, -3);
            lua_rawseti(L, -2, ++counter);
        }
    }
}

// ---- Missing chores.

// One line per exchange of item whose chore does not load (loading each one not loaded
// yet); where is the part of the line between the file and the exchange number.
void DialogQueryReportItem(const DialogResource& r, const DialogItem& item, const String& where,
                           std::vector<String>& out) {
    for (int32_t k = 0; k < item.mExchanges.mSize; ++k) {
        DialogExchange* exchange = r.GetResExchange(item.mExchanges[k]);
        if (!exchange || exchange->mhChore.GetObject()) continue;
        out.push_back("FILE: " + r.GetResourceName() + where + "\t EXCHANGE NUMBER: " + String::Format("%d", k + 1));
    }
}

void DialogQueryReportBranch(const DialogResource& r, const String& dialog, const DialogBranch& branch,
                             std::vector<String>& out) {
    const struct {
        const DArray<int32_t>* items;
        const char* label;
    } lists[] = {{&branch.mEnterItems, "\t ENTER ITEM: "}, {&branch.mItems, "\t ITEM: "}, {&branch.mExitItems, "\t EXIT ITEM: "}};
    for (const auto& list : lists)
        for (int32_t id : *list.items)
            if (DialogItem* item = r.GetResItem(id))
                DialogQueryReportItem(r, *item, "\t DIALOG: " + dialog + "\t BRANCH: " + branch.mName + list.label + item->mName,
                                      out);
}

std::vector<String> DialogQueryMissingChores(const DialogResource& r) {
    std::vector<String> out;
    for (int32_t dialogID : r.mDialogs) {
        DialogDialog* dialog = r.GetResDialog(dialogID);
        if (!dialog) continue;
        for (int32_t branchID : dialog->mBranches)
            if (DialogBranch* branch = r.GetResBranch(branchID)) DialogQueryReportBranch(r, dialog->mName, *branch, out);
    }
    for (int32_t id : r.mSoloItems)
        if (DialogItem* item = r.GetResItem(id)) DialogQueryReportItem(r, *item, "\t SOLO ITEM: " + item->mName, out);
    return out;
}

// The solo item named by the second argument of the resource of the first, with the stack
// emptied; the handle keeps the resource loaded while the caller reads the item.
DialogItem* DialogQuerySoloItemArgs(lua_State* L, Handle<DialogResource>& handle, bool visibleOnly) {
    DialogResource* r = DialogQueryResource(L, 1, handle);
    const String name = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    return r ? r->FindSoloItem(name, visibleOnly) : nullptr;
}

// The same for the exchange whose uid is the second argument.
DialogExchange* DialogQueryExchangeArgs(lua_State* L, Handle<DialogResource>& handle) {
    DialogResource* r = DialogQueryResource(L, 1, handle);
    const uint32_t uid = DialogQueryUIDArg(L, 2);
    lua_settop(L, 0);
    return r ? DialogQueryExchange(*r, uid) : nullptr;
}

} // namespace

// ---- The functions.

int luaDialogExists(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogResource* r = DialogQueryResource(L, 1, handle);
    const String name = ScriptArgToString(L, 2);
    const bool visibleOnly = lua_gettop(L) > 2 && ScriptArgToBool(L, 3);
    lua_settop(L, 0);
    const bool found = r && (r->FindDialog(name) || r->FindSoloItem(name, visibleOnly));
    lua_pushboolean(L, found ? 1 : 0);
    return 1;
}

int luaDialogGetAllNames(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogResource* r = DialogQueryResource(L, 1, handle);
    if (!r) {
        lua_settop(L, 0);
        return ScriptReturnNil(L);
    }
    const String kind = lua_gettop(L) == 2 ? ScriptArgToString(L, 2) : String();
    lua_settop(L, 0);
    std::vector<String> names;
    if (kind.empty() || kind.IsEqualNoCase("interactive")) DialogQueryAppendNames(*r, r->mDialogs, &DialogResource::GetResDialog, names);
    if (kind.empty() || kind.IsEqualNoCase("solo")) DialogQueryAppendNames(*r, r->mSoloItems, &DialogResource::GetResItem, names);
    if (kind.empty() || kind.IsEqualNoCase("text")) DialogQueryAppendNames(*r, r->mTexts, &DialogResource::GetResText, names);
    return DialogQueryReturnList(L, names);
}

int luaDialogGetText(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogResource* r = DialogQueryResource(L, 1, handle);
    const String name = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    DialogText* text = r ? r->FindText(name) : nullptr;
    return ScriptPushString(L, text ? DialogScriptDisplayText(text->GetLangResProxy().GetText(true)) : String());
}

int luaDialogGetSoloItemUserdata(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogItem* item = DialogQuerySoloItemArgs(L, handle, true);
    if (!item) return ScriptReturnNil(L);
    ScriptPushSymbol(L, item->mUserData);
    return 1;
}

int luaDialogGetSoloItemNumExchanges(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogItem* item = DialogQuerySoloItemArgs(L, handle, false);
    if (!item) return ScriptReturnNil(L);
    lua_pushnumber(L, lua_Number(item->mExchanges.mSize));
    return 1;
}

int luaDialogGetSoloItemNotes(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogItem* item = DialogQuerySoloItemArgs(L, handle, false);
    if (!item) return 0;
    lua_newtable(L);
    int32_t counter = 0;
    for (NoteCollection* notes : DialogQueryItemNotes(*item)) DialogQueryPushNoteRows(L, *notes, counter);
    return 1;
}

int luaDialogExchangeGetNumLines(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogExchange* exchange = DialogQueryExchangeArgs(L, handle);
    if (!exchange) return ScriptReturnNil(L);
    lua_pushnumber(L, lua_Number(exchange->GetNumLines()));
    return 1;
}

int luaDialogExchangeGetChore(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogExchange* exchange = DialogQueryExchangeArgs(L, handle);
    if (!exchange || !exchange->mhChore.GetObject()) return ScriptReturnNil(L);
    ScriptPushHandle(L, exchange->mhChore);
    return 1;
}

int luaDialogGetMissingChores(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogResource* r = DialogQueryResource(L, 1, handle);
    lua_settop(L, 0);
    if (!r) return 0;
    return DialogQueryReturnList(L, DialogQueryMissingChores(*r));
}

// Both handles must load; a chore cannot be cleared through the setters.
int luaDialogSetBranchBackgroundChore(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogResource* r = DialogQueryResource(L, 1, handle);
    const String dialogName = ScriptArgToString(L, 2);
    const String branchName = ScriptArgToString(L, 3);
    const Handle<Chore> chore = ScriptArgToHandle<Chore>(L, 4);
    lua_settop(L, 0);
    if (!r || !chore.GetObject()) return 0;
    DialogDialog* dialog = r->FindDialog(dialogName);
    if (DialogBranch* branch = dialog ? dialog->FindBranch(branchName) : nullptr) branch->mhBackgroundChore = chore;
    return 0;
}

int luaDialogSetDialogBackgroundChore(lua_State* L) {
    DialogScriptBegin(L);
    Handle<DialogResource> handle;
    DialogResource* r = DialogQueryResource(L, 1, handle);
    const String dialogName = ScriptArgToString(L, 2);
    const Handle<Chore> chore = ScriptArgToHandle<Chore>(L, 3);
    lua_settop(L, 0);
    if (!r || !chore.GetObject()) return 0;
    if (DialogDialog* dialog = r->FindDialog(dialogName)) dialog->mhBackgroundChore = chore;
    return 0;
}
