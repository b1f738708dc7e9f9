#include "dialog/LuaDialogs.h"

#include <iterator>
#include <map>

extern "C" {
#include <lua.h>
}

#include "anim/LuaControllers.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogScriptWait.h"
#include "dialog/DialogUI.h"
#include "dialog/LuaDialogUI.h"
#include "dialog/LuaDialogQueries.h"
#include "dialog/TimedText.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"
#include "text/TextMarkup.h"

// ---- Shared with the family's other files (dialog/LuaDialogs.h).

void DialogScriptBegin(lua_State* L) { lua_checkstack(L, 2); }

String DialogScriptDisplayText(String text) {
    if (IsStripDirectorsCommentsOn()) TextStripBracketed(text);
    return text;
}

namespace {

// ---- Shared pieces of the functions.

int DialogScriptReturnBool(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int DialogScriptReturnInt(lua_State* L, int32_t value) {
    lua_pushnumber(L, lua_Number(value));
    return 1;
}

int DialogScriptReturnString(lua_State* L, const String& text) {
    ScriptPushString(L, text);
    return 1;
}

// The proxy of a loadable handle's record; nil for an empty or unloadable one.
template <class T> int DialogScriptReturnLoadable(lua_State* L, const Handle<T>& handle) {
    if (!handle.GetObject()) return ScriptReturnNil(L);
    ScriptPushHandle(L, handle);
    return 1;
}

// The instance of an id argument: running, in the start slot or pending.
DialogInstance* DialogScriptInstanceArg(lua_State* L, int index) {
    return GetDialogManager().FindInstance(ScriptArgToInt(L, index));
}

// Nil as the first argument means the current instance; anything else (a missing argument
// too) is an id.
DialogInstance* DialogScriptInstanceOrCurrent(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNIL) return GetDialogManager().GetCurrentInstance();
    return DialogScriptInstanceArg(L, index);
}

// A 1-based choice index argument that the instance offers, as the instance's 0-based
// index; -1 when no instance or the index is outside its choices.
int32_t DialogScriptChoiceIndex(DialogInstance* instance, int32_t n) {
    if (!instance || n < 1 || n > instance->GetNumChoices()) return -1;
    return n - 1;
}

// Reads (id, n), empties the stack; the instance and the 0-based choice, or null and -1.
DialogInstance* DialogScriptReadChoice(lua_State* L, int32_t& index) {
    DialogScriptBegin(L);
    DialogInstance* instance = DialogScriptInstanceArg(L, 1);
    index = DialogScriptChoiceIndex(instance, ScriptArgToInt(L, 2));
    lua_settop(L, 0);
    return index < 0 ? nullptr : instance;
}

// The item instance playing in an instance (its solo item, else its active dialog's).
DialogItemInstance* DialogScriptActiveItem(DialogInstance* instance) {
    return instance ? instance->GetActiveItemInstance() : nullptr;
}

// The current exchange of an item instance's item; null without one.
DialogExchange* DialogScriptCurrentExchange(DialogItemInstance* itemInstance) {
    DialogItem* item = itemInstance ? itemInstance->GetItem() : nullptr;
    return item ? item->GetExchange(itemInstance->GetCurrentExchangeIndex()) : nullptr;
}

// Pushes the chore controller of the instance's active item; false (nothing pushed)
// without one.
bool DialogScriptPushItemController(lua_State* L, DialogInstance* instance) {
    DialogItemInstance* item = DialogScriptActiveItem(instance);
    Ptr<PlaybackController> controller = item ? item->GetPlaybackController() : Ptr<PlaybackController>();
    if (!controller) return false;
    ScriptPushPlaybackController(L, controller.get());
    return true;
}

// ---- Starting, continuing and stopping.

// The dialog resource to run (argument 1). The reader reports a resource of another kind;
// no resource at all (nil, an empty name) is reported here, so each refusal is told once.
Handle<DialogResource> DialogScriptRunResource(lua_State* L) {
    const Handle<DialogResource> resource = ScriptArgToHandle<DialogResource>(L, 1);
    if (resource.IsEmpty() && (lua_isnoneornil(L, 1) || (ScriptIsString(L, 1) && ScriptToString(L, 1).empty())))
        ReportScriptArgument(L, 1, "expected a dialog resource, got " + ScriptDescribeArgument(L, 1));
    return resource;
}

int luaDialogRun(lua_State* L) {
    DialogScriptBegin(L);
    const Handle<DialogResource> resource = DialogScriptRunResource(L);
    const String name = ScriptArgToString(L, 2);
    const String branch = ScriptArgToString(L, 3);
    lua_settop(L, 0);
    return DialogScriptReturnInt(L, GetDialogManager().RunDialog(resource, name, branch));
}

// The waits: the calling engine script thread sleeps until the instance id ends (its end
// callbacks wake it, with no values). Outside such a thread (a main chunk, under pcall, in
// a coroutine of the script's own) nothing is armed and the function returns at once. An
// instance that goes without ending (replaced, stopped before it starts, reset) leaves the
// thread asleep. Nothing with a destructor may live in a frame that yields.

// Reads DialogRun's arguments, starts the dialog and arms the wait; the id.
int32_t DialogScriptRunAndArm(lua_State* L, ScriptObject* thread) {
    const Handle<DialogResource> resource = DialogScriptRunResource(L);
    const String name = ScriptArgToString(L, 2);
    const String branch = ScriptArgToString(L, 3);
    lua_settop(L, 0);
    const int32_t id = GetDialogManager().RunDialog(resource, name, branch);
    if (thread && id != -1) ScriptThreadWaitForDialog(thread, id, -1);
    return id;
}

// With -1 nothing is armed, but a thread still yields once: it goes on at the next update.
int luaDialogRunAndWait(lua_State* L) {
    DialogScriptBegin(L);
    ScriptObject* thread = ScriptThreadForWait(L, "DialogRunAndWait");
    DialogScriptRunAndArm(L, thread);
    return thread ? ScriptYield(L) : 0;
}

// Continues the running id and arms the wait; false (nothing armed) when id is not running.
bool DialogScriptContinueAndArm(lua_State* L, ScriptObject* thread) {
    const int32_t id = ScriptArgToInt(L, 1);
    const String dialogName = ScriptArgToString(L, 2);
    const String branch = ScriptArgToString(L, 3);
    lua_settop(L, 0);
    if (!GetDialogManager().ContinueDialog(id, dialogName, branch)) return false;
    if (thread) ScriptThreadWaitForDialog(thread, id, -1);
    return true;
}

int luaDialogContinueAndWait(lua_State* L) {
    DialogScriptBegin(L);
    ScriptObject* thread = ScriptThreadForWait(L, "DialogContinueAndWait");
    if (!DialogScriptContinueAndArm(L, thread) || !thread) return 0;
    return ScriptYield(L);
}

// Waits on an instance running, in the start slot or pending; any other id returns at once.
int luaDialogWait(lua_State* L) {
    DialogScriptBegin(L);
    ScriptObject* thread = ScriptThreadForWait(L, "DialogWait");
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    if (!thread || !GetDialogManager().FindInstance(id)) return 0;
    ScriptThreadWaitForDialog(thread, id, -1);
    return ScriptYield(L);
}

int luaDialogContinue(lua_State* L) {
    DialogScriptBegin(L);
    const int32_t id = ScriptArgToInt(L, 1);
    const String dialogName = ScriptArgToString(L, 2);
    const String branch = ScriptArgToString(L, 3);
    lua_settop(L, 0);
    return DialogScriptReturnBool(L, GetDialogManager().ContinueDialog(id, dialogName, branch));
}

int luaDialogStop(lua_State* L) {
    DialogScriptBegin(L);
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    return DialogScriptReturnBool(L, GetDialogManager().StopDialog(id));
}

int luaDialogStopAll(lua_State* L) {
    DialogScriptBegin(L);
    lua_settop(L, 0);
    GetDialogManager().StopAllDialogs();
    return 0;
}

int luaDialogSetBranch(lua_State* L) {
    DialogScriptBegin(L);
    DialogInstance* instance = DialogScriptInstanceOrCurrent(L, 1);
    const String dialogName = ScriptArgToString(L, 2);
    const String branch = ScriptArgToString(L, 3);
    lua_settop(L, 0);
    if (instance) instance->SetActiveBranch(dialogName, branch);
    return 0;
}

int luaDialogJumpToBranch(lua_State* L) {
    DialogScriptBegin(L);
    DialogInstance* instance = DialogScriptInstanceOrCurrent(L, 1);
    const String branch = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    DialogDialogInstance* dialog = instance && !branch.empty() ? instance->GetActiveDialogInstance() : nullptr;
    DialogBranchInstance* current = dialog ? dialog->GetCurrentBranchInstance() : nullptr;
    if (current) current->mJumpBranchName = branch;
    return DialogScriptReturnBool(L, current != nullptr);
}

int luaDialogAdvanceCurrentLine(lua_State* L) {
    DialogScriptBegin(L);
    const bool all = lua_gettop(L) == 0 || ScriptArgToInt(L, 1) == -1;
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    if (all)
        GetDialogManager().AdvanceAllLines();
    else
        GetDialogManager().AdvanceLine(id);
    return 0;
}

int luaDialogClearRuntimeState(lua_State* L) {
    DialogScriptBegin(L);
    lua_settop(L, 0);
    GetDialogManager().ClearRuntimeState();
    return 0;
}

// Pairs of names: an odd count (or none) takes no pair and clears the remap; a later pair
// with the same key replaces the earlier value.
int luaDialogSetChoreAgentRemap(lua_State* L) {
    DialogScriptBegin(L);
    const int n = lua_gettop(L);
    std::map<String, String> remap;
    if (n >= 2 && n % 2 == 0)
        for (int i = 1; i < n; i += 2) remap[ScriptArgToString(L, i)] = ScriptArgToString(L, i + 1);
    lua_settop(L, 0);
    GetDialogManager().SetChoreAgentRemap(remap);
    return 0;
}

// ---- Running-instance queries.

int luaDialogIsRunning(lua_State* L) {
    DialogScriptBegin(L);
    const bool any = lua_gettop(L) == 0;
    DialogInstance* instance = DialogScriptInstanceArg(L, 1);
    lua_settop(L, 0);
    return DialogScriptReturnBool(L, any ? GetDialogManager().IsAnyDialogActive() : instance != nullptr);
}

int luaDialogGetCurrentID(lua_State* L) {
    DialogScriptBegin(L);
    lua_settop(L, 0);
    const int32_t id = GetDialogManager().mCurrentID;
    if (id == -1) return ScriptReturnNil(L);
    return DialogScriptReturnInt(L, id);
}

int luaDialogLineIsRunning(lua_State* L) {
    DialogScriptBegin(L);
    lua_settop(L, 0);
    DialogManager& manager = GetDialogManager();
    DialogInstance* current = manager.GetCurrentInstance();
    if (!current) return DialogScriptReturnBool(L, manager.IsAnyDialogActive());
    return DialogScriptReturnBool(L, current->GetActiveItemInstance() != nullptr || manager.CountItemInstances() > 0);
}

int luaDialogIsSoloItemRunning(lua_State* L) {
    DialogScriptBegin(L);
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    DialogManager& manager = GetDialogManager();
    DialogInstance* instance = manager.FindInstance(id);
    return DialogScriptReturnBool(L, instance && (instance->GetItemInstance() || manager.IsSoloItemPending(id)));
}

int luaDialogGetInstanceActiveDlgName(lua_State* L) {
    DialogScriptBegin(L);
    DialogInstance* instance = DialogScriptInstanceArg(L, 1);
    lua_settop(L, 0);
    return DialogScriptReturnString(L, instance ? instance->GetActiveDialogName() : String());
}

// One argument names the instance (nil when it names none); none, more than one or -1
// mean the current dialog. Without an item chore, the id's timed text answers: only a
// timed text shown as a generated chore has a controller (none in the text way).
int luaDialogGetCurPlaybackController(lua_State* L) {
    DialogScriptBegin(L);
    DialogManager& manager = GetDialogManager();
    int32_t id = lua_gettop(L) == 1 ? ScriptArgToInt(L, 1) : -1;
    lua_settop(L, 0);
    if (id == -1) id = manager.mCurrentID;
    DialogInstance* instance = manager.FindInstance(id);
    if (!instance) return ScriptReturnNil(L);
    if (DialogScriptPushItemController(L, instance)) return 1;
    // Only a timed text shown as a generated chore has a controller to give.
    TimedText* text = GetDialogUI().FindTimedText(id);
    Ptr<PlaybackController> controller = text ? text->GetPlaybackController() : Ptr<PlaybackController>();
    if (!controller) return ScriptReturnNil(L);
    return ScriptPushPlaybackController(L, controller.get());
}

// An id that names no instance (a missing one too) falls back to the current dialog; no
// timed-text fallback.
int luaDialogGetPlaybackController(lua_State* L) {
    DialogScriptBegin(L);
    DialogManager& manager = GetDialogManager();
    DialogInstance* instance = DialogScriptInstanceArg(L, 1);
    lua_settop(L, 0);
    if (!instance) instance = manager.FindInstance(manager.mCurrentID);
    if (DialogScriptPushItemController(L, instance)) return 1;
    return ScriptReturnNil(L);
}

// A pending solo item answers from its item before it starts.
int luaDialogIsSoloItemCutscene(lua_State* L) {
    DialogScriptBegin(L);
    const int32_t id = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    DialogManager& manager = GetDialogManager();
    DialogItem* item = nullptr;
    if (manager.IsSoloItemPending(id)) {
        item = manager.GetPendingSoloItem(id);
    } else if (DialogInstance* instance = manager.FindInstance(id)) {
        if (DialogItemInstance* itemInstance = instance->GetItemInstance()) item = itemInstance->GetItem();
    }
    return DialogScriptReturnBool(L, item && item->mbCutscene);
}

// Exit trigger 2 is the one with which an element ends the dialog.
constexpr int32_t kDialogExitTriggerEndsDialog = 2;

int luaDialogItemExitsDialog(lua_State* L) {
    DialogScriptBegin(L);
    DialogItemInstance* itemInstance = DialogScriptActiveItem(DialogScriptInstanceArg(L, 1));
    lua_settop(L, 0);
    DialogItem* item = itemInstance ? itemInstance->GetItem() : nullptr;
    if (!item) return ScriptReturnNil(L);
    return DialogScriptReturnBool(L, item->mExitTrigger == kDialogExitTriggerEndsDialog);
}

int luaDialogExchangeExitsDialog(lua_State* L) {
    DialogScriptBegin(L);
    DialogExchange* exchange = DialogScriptCurrentExchange(DialogScriptActiveItem(DialogScriptInstanceArg(L, 1)));
    lua_settop(L, 0);
    if (!exchange) return ScriptReturnNil(L);
    return DialogScriptReturnBool(L, exchange->mExitTrigger == kDialogExitTriggerEndsDialog);
}

// Only the instance's own solo item counts, not the items of a running dialog.
int luaDialogGetSoloItemChore(lua_State* L) {
    DialogScriptBegin(L);
    DialogInstance* instance = DialogScriptInstanceArg(L, 1);
    lua_settop(L, 0);
    DialogExchange* exchange = DialogScriptCurrentExchange(instance ? instance->GetItemInstance() : nullptr);
    if (!exchange) return ScriptReturnNil(L);
    return DialogScriptReturnLoadable(L, exchange->mhChore);
}

// ---- Choices (1-based for scripts).

int luaDialogSelectChoice(lua_State* L) {
    int32_t index = -1;
    DialogInstance* instance = DialogScriptReadChoice(L, index);
    if (instance) instance->SelectChoice(index);
    return DialogScriptReturnBool(L, instance != nullptr);
}

int luaDialogGetNumChoices(lua_State* L) {
    DialogScriptBegin(L);
    DialogInstance* instance = DialogScriptInstanceArg(L, 1);
    lua_settop(L, 0);
    return DialogScriptReturnInt(L, instance ? instance->GetNumChoices() : -1);
}

int luaDialogGetChoiceDispText(lua_State* L) {
    int32_t index = -1;
    DialogInstance* instance = DialogScriptReadChoice(L, index);
    return DialogScriptReturnString(L, instance ? DialogScriptDisplayText(instance->GetChoiceDispText(index)) : String());
}

int luaDialogGetChoiceFirstLine(lua_State* L) {
    int32_t index = -1;
    DialogInstance* instance = DialogScriptReadChoice(L, index);
    return DialogScriptReturnString(L, instance ? DialogScriptDisplayText(instance->GetChoiceFirstLine(index)) : String());
}

int luaDialogGetChoiceName(lua_State* L) {
    int32_t index = -1;
    DialogInstance* instance = DialogScriptReadChoice(L, index);
    return DialogScriptReturnString(L, instance ? instance->GetChoiceName(index) : String());
}

int luaDialogGetChoiceUserdata(lua_State* L) {
    int32_t index = -1;
    DialogInstance* instance = DialogScriptReadChoice(L, index);
    if (!instance) return ScriptReturnNil(L);
    ScriptPushSymbol(L, instance->GetChoiceUserdata(index));
    return 1;
}

int luaDialogGetChoiceTexture(lua_State* L) {
    int32_t index = -1;
    DialogInstance* instance = DialogScriptReadChoice(L, index);
    if (!instance) return ScriptReturnNil(L);
    return DialogScriptReturnLoadable(L, instance->GetChoiceTexture(index));
}

constexpr ScriptFunctionEntry kDialogFunctions[] = {
    // Starting, waiting, continuing and stopping.
    {"DialogRun", &luaDialogRun},
    {"DialogRunAndWait", &luaDialogRunAndWait},
    {"DialogContinue", &luaDialogContinue},
    {"DialogContinueAndWait", &luaDialogContinueAndWait},
    {"DialogWait", &luaDialogWait},
    {"DialogStop", &luaDialogStop},
    {"DialogStopAll", &luaDialogStopAll},
    {"DialogSetBranch", &luaDialogSetBranch},
    {"DialogJumpToBranch", &luaDialogJumpToBranch},
    {"DialogAdvanceCurrentLine", &luaDialogAdvanceCurrentLine},
    {"DialogClearRuntimeState", &luaDialogClearRuntimeState},
    {"DialogSetChoreAgentRemap", &luaDialogSetChoreAgentRemap},
    // Running-instance queries.
    {"DialogIsRunning", &luaDialogIsRunning},
    {"DialogGetCurrentID", &luaDialogGetCurrentID},
    {"DialogLineIsRunning", &luaDialogLineIsRunning},
    {"DialogIsSoloItemRunning", &luaDialogIsSoloItemRunning},
    {"DialogGetInstanceActiveDlgName", &luaDialogGetInstanceActiveDlgName},
    {"DialogGetCurPlaybackController", &luaDialogGetCurPlaybackController},
    {"DialogGetPlaybackController", &luaDialogGetPlaybackController},
    {"DialogIsSoloItemCutscene", &luaDialogIsSoloItemCutscene},
    {"DialogItemExitsDialog", &luaDialogItemExitsDialog},
    {"DialogExchangeExitsDialog", &luaDialogExchangeExitsDialog},
    {"DialogGetSoloItemChore", &luaDialogGetSoloItemChore},
    // Choices.
    {"DialogSelectChoice", &luaDialogSelectChoice},
    {"DialogGetNumChoices", &luaDialogGetNumChoices},
    {"DialogGetChoiceDispText", &luaDialogGetChoiceDispText},
    {"DialogGetChoiceFirstLine", &luaDialogGetChoiceFirstLine},
    {"DialogGetChoiceName", &luaDialogGetChoiceName},
    {"DialogGetChoiceUserdata", &luaDialogGetChoiceUserdata},
    {"DialogGetChoiceTexture", &luaDialogGetChoiceTexture},
    // UI callbacks and behaviour switches (dialog/LuaDialogUI.cpp).
    {"DialogUISetNewChoiceCallback", &luaDialogUISetNewChoiceCallback},
    {"DialogUISetDlgBeginCallback", &luaDialogUISetDlgBeginCallback},
    {"DialogUISetDlgEndCallback", &luaDialogUISetDlgEndCallback},
    {"DialogUISetBranchBeginCallback", &luaDialogUISetBranchBeginCallback},
    {"DialogUISetBranchEndCallback", &luaDialogUISetBranchEndCallback},
    {"DialogUISetItemBeginCallback", &luaDialogUISetItemBeginCallback},
    {"DialogUISetItemEndCallback", &luaDialogUISetItemEndCallback},
    {"DialogUISetExchangeBeginCallback", &luaDialogUISetExchangeBeginCallback},
    {"DialogUISetExchangeEndCallback", &luaDialogUISetExchangeEndCallback},
    {"DialogUISetDlgTestCallback", &luaDialogUISetDlgTestCallback},
    {"DialogSetExchangeRepeatedCallback", &luaDialogSetExchangeRepeatedCallback},
    {"TimedTextUseCreateChores", &luaTimedTextUseCreateChores},
    {"DialogSetBCEnterItemBehavior", &luaDialogSetBCEnterItemBehavior},
    {"DialogSetBCItemExecuteBehavior", &luaDialogSetBCItemExecuteBehavior},
    {"DialogSetBGChoreBehaviorVersion2", &luaDialogSetBGChoreBehaviorVersion2},
    {"DialogSetAllowDispTextForEmptyExchangesBehavior", &luaDialogSetAllowDispTextForEmptyExchangesBehavior},
    {"DialogSanityCheck", &luaDialogSanityCheck},
    // Resource queries and reports (dialog/LuaDialogQueries.cpp).
    {"DialogExists", &luaDialogExists},
    {"DialogGetAllNames", &luaDialogGetAllNames},
    {"DialogGetText", &luaDialogGetText},
    {"DialogGetSoloItemUserdata", &luaDialogGetSoloItemUserdata},
    {"DialogGetSoloItemNumExchanges", &luaDialogGetSoloItemNumExchanges},
    {"DialogGetSoloItemNotes", &luaDialogGetSoloItemNotes},
    {"DialogExchangeGetNumLines", &luaDialogExchangeGetNumLines},
    {"DialogExchangeGetChore", &luaDialogExchangeGetChore},
    {"DialogGetMissingChores", &luaDialogGetMissingChores},
    {"DialogSetBranchBackgroundChore", &luaDialogSetBranchBackgroundChore},
    {"DialogSetDialogBackgroundChore", &luaDialogSetDialogBackgroundChore},
};

} // namespace

void AddDialogScriptFunctions() {
    DialogScriptWait::Install();
    AddScriptFunctions(kFamilyDialogs, kDialogFunctions, std::size(kDialogFunctions));
}
