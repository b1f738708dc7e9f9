#include "dialog/DialogUI.h"

extern "C" {
#include <lua.h>
}

#include "dialog/DialogManager.h"
#include "dialog/TimedText.h"
#include "meta/IntrinsicTypes.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptValues.h"
#include "text/Font.h"

DialogUI& GetDialogUI() {
    static DialogUI ui;
    return ui;
}

namespace {

// Made before the engine starts, so the per-frame pass holds it from the first frame.
[[maybe_unused]] DialogUI& sDialogUIAtStart = GetDialogUI();

} // namespace

void DialogUIRaiseNewChoice(int32_t id) { GetDialogUI().OnNewChoice(id); }

void DialogUI::Raise(CallbackList& list, int32_t id) {
    int32_t value = id;
    list.CallAll(&value, ::GetMetaClassDescription<int32_t>());
}

void DialogUI::SetDlgTestCallback(const String& functionName) {
    if (mDlgTestFunction != 0) ScriptUnref(mDlgTestFunction);
    mDlgTestFunction = ScriptGetFunctionRef(functionName);
}

bool DialogUI::CallDlgTest(const String& a, const String& b) {
    lua_State* L = ScriptManager::GetState();
    if (mDlgTestFunction == 0 || !L) return false;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_GLOBALSINDEX, mDlgTestFunction);
    ScriptPushString(L, a);
    ScriptPushString(L, b);
    ScriptCallReported(L, 2, 0);
    lua_settop(L, top);
    return true;
}

void DialogUI::ShowExchangeText(int32_t id, DialogExchange* exchange) {
    mTimedTexts.push_back(new TimedText(id, exchange));
}

void DialogUI::StopTimedText(int32_t id) {
    for (TimedText* text : mTimedTexts)
        if (text->GetDialogInstanceID() == id) text->Finish();
}

TimedText* DialogUI::FindTimedText(int32_t id) const {
    for (TimedText* text : mTimedTexts)
        if (text->GetDialogInstanceID() == id) return text;
    return nullptr;
}

void DialogUI::Update() {
    std::vector<TimedText*> finished;
    auto keep = mTimedTexts.begin();
    for (TimedText* text : mTimedTexts) {
        if (text->IsFinished()) finished.push_back(text);
        else *keep++ = text;
    }
    mTimedTexts.erase(keep, mTimedTexts.end());
    // Deleted once out of the list: a deletion's callbacks may look for timed texts.
    for (TimedText* text : finished) delete text;
}

// A timed text may be ending below the caller: it goes once no dialog code runs.
void DialogUI::ClearTimedTexts() {
    while (!mTimedTexts.empty()) {
        TimedText* text = mTimedTexts.front();
        mTimedTexts.erase(mTimedTexts.begin());
        GetDialogManager().DeleteLater(text);
    }
}

bool RegisterDialogChoiceModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.AddParent(Handle<PropertySet>(ResourceAddress("module_selectable.prop")), false);
    set.AddParent(Handle<PropertySet>(ResourceAddress("module_text.prop")), false);
    set.SetKeyValue(Symbol("Game Selectable"), true, true);
    set.SetKeyValue(Symbol("Text Font"), Handle<Font>(ResourceAddress("Comic Sans MS_12.font")), true);
    set.SetKeyValue(Symbol("Text String"), String("Dialog Choice"), true);
    return MergeDefaultsIntoPropertyResource(location, "module_dialog_choice.prop", set);
}
